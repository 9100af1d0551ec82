// The host simulator against fake plug-ins whose behaviour each test sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "tests/hostsim/fake_plugin.h"
#include "tests/support/test_support.h"
#include "tests/support/test_threads.h"
#include "tools/hostsim/host_simulator.h"
#include "tools/hostsim/image_files.h"

using hostsim::Format;
using hostsim::HostSimulator;
using hostsim::Image;

// Not GTEST_SKIP: it also sends the message to the debugger output, which
// unsettles the rest of the program in the emulated 32-bit Wine.
#define HOSTSIM_SKIP(why)                                 \
    do {                                                  \
        std::printf("[     NOTE ] skipped: %s\n", why); \
        return;                                           \
    } while (0)

namespace {

// Short names for the selectors that the expected call sequences below are written in.
const int16_t kParameters = hostapi::filterSelectorParameters;
const int16_t kPrepare = hostapi::filterSelectorPrepare;
const int16_t kStart = hostapi::filterSelectorStart;
const int16_t kContinue = hostapi::filterSelectorContinue;
const int16_t kFinish = hostapi::filterSelectorFinish;

std::string HereFolder() {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path = exe;
    // Keeps everything up to and including the last backslash, so the fake plug-ins are looked up
    // next to the running test program.
    return path.substr(0, path.find_last_of('\\') + 1);
}

// For example, "filter" becomes fake_filter.8bf beside the program. The RefusesWhatTheHostRefuses
// test expects the "missing" name to fail with "cannot load".
std::string FakePath(const char* name) { return HereFolder() + "fake_" + name + ".8bf"; }

// A varied picture: every plane differs, values span the format's range.
double Pattern(Format f, int32_t x, int32_t y, int p) {
    // t steps through 0.00..1.00 in hundredths. For x=2, y=2, p=1 the sum is 14+26+29=69, so t is
    // 0.69. Float formats map t onto -0.1..1.15, so values outside 0..1 are exercised too; integer
    // formats scale t to the format's maximum and round it.
    const double t = double((x * 7 + y * 13 + p * 29) % 101) / 100.0;
    return hostsim::BytesPerSample(f) == 4 ? t * 1.25 - 0.1 : std::round(t * hostsim::MaxSample(f));
}

Image PatternImage(Format f, int32_t w, int32_t h, bool transparency = false) {
    return Image::Make(f, w, h, [f](int32_t x, int32_t y, int p) { return Pattern(f, x, y, p); }, transparency);
}

// Mirrors the plug-in's arithmetic: float samples invert in float precision as 1-v, and integer
// samples as maximum minus v.
double Inverted(Format f, double v) { return hostsim::BytesPerSample(f) == 4 ? double(1.0f - float(v)) : hostsim::MaxSample(f) - v; }

// Inverts the color planes, keeps the rest.
Image InvertedImage(const Image& in, int colorPlanes) {
    Image out = in;
    for (int32_t y = 0; y < in.Height(); ++y)
        for (int32_t x = 0; x < in.Width(); ++x)
            for (int p = 0; p < colorPlanes; ++p) out.SetSample(x, y, p, Inverted(in.GetFormat(), in.Sample(x, y, p)));
    return out;
}

class HostSim : public testing::Test {
protected:
    void SetUp() override {
        // Every fixture test starts with fake_filter loaded and its two test exports resolved
        // through the loaded module.
        ASSERT_TRUE(sim.Load(FakePath("filter"))) << sim.LastError();
        configure = reinterpret_cast<fake::ConfigureFn>(
            reinterpret_cast<void*>(GetProcAddress(sim.Module(), "FakeConfigure")));
        getLog = reinterpret_cast<fake::GetLogFn>(reinterpret_cast<void*>(GetProcAddress(sim.Module(), "FakeGetLog")));
        ASSERT_TRUE(configure && getLog);
        // Pushes the default Config, which also clears the plug-in's log for this test.
        Configure();
    }
    // Sends the current config and zeroes the log. It must be called after changing config fields,
    // or the plug-in keeps its old settings.
    void Configure() { configure(&config); }
    // Reads the plug-in's live log on each call, so it always reflects the calls made so far.
    const fake::Log& Log() { return *getLog(); }

    HostSimulator sim;
    fake::Config config;
    fake::ConfigureFn configure = nullptr;
    fake::GetLogFn getLog = nullptr;
};

}  // namespace

// ---- property list ----------------------------------------------------

TEST(HostSimPipl, ReadsTheFakePropertyList) {
    HostSimulator sim;
    ASSERT_TRUE(sim.Load(FakePath("filter"))) << sim.LastError();
    const hostsim::PiplInfo& p = sim.Pipl();
    EXPECT_EQ(p.kind, hostsim::FourCC("8BFM"));
    EXPECT_EQ(p.name, "Fake Filter");
    EXPECT_EQ(p.category, "Tests");
    EXPECT_EQ(p.version, 0x40000u);
    EXPECT_EQ(p.entryName, "FakeFilterMain");
    // The mode flags are checked through Enables below: gray16 and RGB are accepted, while RGB96
    // and CMYK are not.
    EXPECT_EQ(p.modes, 0x5000);
    EXPECT_EQ(p.maxRows, 100000);
    EXPECT_EQ(p.maxColumns, 120000);
    ASSERT_EQ(p.filterCases.size(), 2u);
    EXPECT_EQ(p.filterCases[1].inputHandling, 2);
    EXPECT_EQ(p.filterCases[1].flags1, 14);
    EXPECT_EQ(p.properties.size(), 9u);
    EXPECT_TRUE(p.Enables(hostapi::plugInModeGray16));
    EXPECT_TRUE(p.Enables(hostapi::plugInModeRGBColor));
    EXPECT_FALSE(p.Enables(hostapi::plugInModeRGB96));
    EXPECT_FALSE(p.Enables(hostapi::plugInModeCMYKColor));
    // Both limits are inclusive: the exact maximum is accepted, and one row more is refused.
    EXPECT_TRUE(p.Accepts(100000, 120000));
    EXPECT_FALSE(p.Accepts(100001, 10));
}

TEST(HostSimPipl, RefusesWhatTheHostRefuses) {
    const struct {
        const char* fake;
        const char* reason;
    } cases[] = {
        {"nokind", "no 'kind'"},
        {"wrongkind", "not the filter kind"},
        {"otherbits", "no code entry"},
        {"unpadded", "not a multiple of 4"},
        {"badversion", "not 4.0"},
        {"noentry", "does not export"},
        {"nopipl", "no PiPL resource"},
        {"missing", "cannot load"},
    };
    // Each name is a deliberately broken fake. The reason text is matched as a substring, and a
    // failed Load must leave the simulator unloaded, so RunFilter answers kSimulatorError.
    for (const auto& c : cases) {
        HostSimulator sim;
        EXPECT_FALSE(sim.Load(FakePath(c.fake))) << c.fake;
        EXPECT_NE(sim.LastError().find(c.reason), std::string::npos) << c.fake << ": " << sim.LastError();
        EXPECT_FALSE(sim.Loaded());
        EXPECT_EQ(sim.Module(), nullptr);
        EXPECT_EQ(sim.RunFilter(), hostsim::kSimulatorError);
    }
}

TEST(HostSimPipl, ParserChecksLengthsAndHeader) {
    // kind '8BFM' and the code entry of this bitness, built by hand.
    auto put32 = [](std::vector<uint8_t>& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    // The layout is a two-byte header {1,0}, then little-endian words: 0 and a count of 2
    // properties. Each property is vendor, key, 0, length, then data. kind has 4 bytes of data;
    // the code entry has 8 bytes, "Main" padded with zeros.
    std::vector<uint8_t> bytes = {1, 0};
    put32(bytes, 0);
    put32(bytes, 2);
    put32(bytes, hostsim::FourCC("8BIM"));
    put32(bytes, hostsim::FourCC("kind"));
    put32(bytes, 0);
    put32(bytes, 4);
    put32(bytes, hostsim::FourCC("8BFM"));
    put32(bytes, hostsim::FourCC("8BIM"));
    put32(bytes, hostsim::OwnCodeKey());
    put32(bytes, 0);
    put32(bytes, 8);
    for (char c : std::string("Main\0\0\0\0", 8)) bytes.push_back(uint8_t(c));
    hostsim::PiplInfo info;
    std::string error;
    ASSERT_TRUE(hostsim::ParsePipl(bytes.data(), bytes.size(), &info, &error)) << error;
    EXPECT_EQ(info.entryName, "Main");
    // Kind bytes read "MFB8" in the file.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 26), 4), "MFB8");
    // Dropping the last byte leaves the code entry's 8 declared bytes running past the end of the
    // buffer.
    EXPECT_FALSE(hostsim::ParsePipl(bytes.data(), bytes.size() - 1, &info, &error));
    EXPECT_NE(error.find("past the end"), std::string::npos) << error;
    std::vector<uint8_t> badHeader = bytes;
    // A first header byte of 2 is not the accepted header, so parsing fails.
    badHeader[0] = 2;
    EXPECT_FALSE(hostsim::ParsePipl(badHeader.data(), badHeader.size(), &info, &error));
}

// ---- the selector sequence ----------------------------------------------

TEST_F(HostSim, RunsTheHostSequenceAndKeepsTheDataValue) {
    sim.SetImage(PatternImage(Format::RGB8, 30, 4));
    ASSERT_EQ(sim.RunFilter(), 0) << sim.ViolationText();
    // In the default strip mode all pixel work happens inside Start through advanceState, so no
    // Continue is sent.
    EXPECT_EQ(sim.Selectors(), (std::vector<int16_t>{kParameters, kPrepare, kStart, kFinish}));
    EXPECT_TRUE(sim.Violations().empty()) << sim.ViolationText();
    // With useHandles on by default, the data value is a host handle allocated on the first call.
    const intptr_t data = sim.Data();
    EXPECT_NE(data, 0);
    EXPECT_TRUE(sim.Handles().Valid(reinterpret_cast<hostapi::Handle>(data)));
    EXPECT_EQ(Log().contextCreated, 1);
    // Parameters, the first call, sees 0, and every later call sees the handle.
    EXPECT_EQ(Log().calls[0].dataOnEntry, 0);
    EXPECT_EQ(Log().calls[1].dataOnEntry, data);

    // A second run in the same host sees the same data value.
    ASSERT_EQ(sim.RunFilter(), 0);
    EXPECT_EQ(sim.Data(), data);
    EXPECT_EQ(Log().contextCreated, 1);
    EXPECT_EQ(Log().calls[4].dataOnEntry, data);
    EXPECT_EQ(sim.Calls().size(), 4u);  // records are per run
    // After the second run these totals show no new handle, and one lock and one unlock for each
    // of that run's four calls.
    EXPECT_EQ(sim.TotalProcs().newHandle, 0);
    EXPECT_EQ(sim.TotalProcs().lock, 4);
    EXPECT_EQ(sim.TotalProcs().unlock, 4);
}

TEST_F(HostSim, StopsAtTheFirstFailureAndReportsIt) {
    config.badRect = 1;
    Configure();
    sim.SetImage(PatternImage(Format::RGB8, 10, 3));
    // The first strip reaches column 11 of a 10-wide image. The host refuses it with -50 and
    // stops, and Finish is never sent.
    EXPECT_EQ(sim.RunFilter(), -50);
    EXPECT_EQ(sim.Selectors(), (std::vector<int16_t>{kParameters, kPrepare, kStart}));
    ASSERT_EQ(sim.Violations().size(), 2u);  // the in and the out rectangle
    EXPECT_NE(sim.Violations()[0].find("in rectangle (top 0, left 0, bottom 1, right 11) outside the 10 x 3 image"),
              std::string::npos)
        << sim.Violations()[0];
    EXPECT_EQ(sim.Calls()[2].result, -50);
}

TEST_F(HostSim, ContinueLoopServesEachBandAndCopiesItBack) {
    config.mode = fake::kContinue;
    config.bandRows = 7;
    Configure();
    const Image input = PatternImage(Format::RGB16, 23, 30);
    sim.SetImage(input);
    // With 30 rows and 7 rows per band, five bands are needed. The fifth Continue moves the next
    // band to row 30 and requests nothing, which ends the loop.
    ASSERT_EQ(sim.RunFilter(), 0) << sim.ViolationText();
    // Bands of 7 rows: 0, 7, 14, 21, 28; one Continue for each.
    std::vector<int16_t> expected = {kParameters, kPrepare, kStart, kContinue, kContinue,
                                     kContinue,   kContinue, kContinue, kFinish};
    EXPECT_EQ(sim.Selectors(), expected);
    ASSERT_EQ(sim.Requests().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        // Each request is recorded against the Continue that receives it, including the one Start
        // asked for.
        const hostsim::Request& q = sim.Requests()[i];
        EXPECT_FALSE(q.viaAdvanceState);
        EXPECT_EQ(q.selector, kContinue);
        EXPECT_EQ(q.inRect.top, int32_t(7 * i));
        EXPECT_EQ(q.inRect.bottom, std::min<int32_t>(30, int32_t(7 * i + 7)));
        EXPECT_EQ(q.inRect.right, 23);
        EXPECT_TRUE(q.coords32);
    }
    const hostsim::Difference d = hostsim::Compare(sim.Output(), InvertedImage(input, 3));
    EXPECT_TRUE(d.same) << d.reason;
    // The plug-in writes only to outData, so the input image must come through unchanged.
    EXPECT_TRUE(hostsim::Compare(sim.Input(), input).same);
}

TEST_F(HostSim, BoundsTheContinueLoop) {
    config.mode = fake::kContinue;
    config.bandRows = 1;
    Configure();
    // One-row bands on 10 rows would need 10 Continue calls. The cap of 3 makes the host give up
    // with kSimulatorError.
    sim.Options().maxContinueCalls = 3;
    sim.SetImage(PatternImage(Format::Gray8, 5, 10));
    EXPECT_EQ(sim.RunFilter(), hostsim::kSimulatorError);
    EXPECT_NE(sim.ViolationText().find("after 3 Continue calls"), std::string::npos) << sim.ViolationText();
}

// ---- formats and requests -----------------------------------------------

TEST_F(HostSim, ServesAllSixFormatsWithTheirPlanes) {
    for (Format f : {Format::RGB8, Format::RGB16, Format::RGB32, Format::Gray8, Format::Gray16, Format::Gray32}) {
        SCOPED_TRACE(hostsim::FormatName(f));
        config.stripWidth = 9;
        // Configure inside the loop clears the log, so calls[2] is always this format's Start.
        Configure();
        const Image input = PatternImage(f, 20, 5);
        sim.SetImage(input);
        ASSERT_EQ(sim.RunFilter(), 0) << sim.ViolationText();
        EXPECT_TRUE(sim.Violations().empty()) << sim.ViolationText();
        const int colors = hostsim::ColorPlanes(f);
        const fake::Call& start = Log().calls[2];
        EXPECT_EQ(start.planes, colors);
        EXPECT_EQ(start.depth, hostsim::Depth(f));
        EXPECT_EQ(start.imageMode, hostsim::ImageMode(f));
        EXPECT_EQ(start.imageV, 5);
        EXPECT_EQ(start.imageH, 20);
        // Three strips a row: 9, 9 and 2 pixels.
        ASSERT_EQ(sim.Requests().size(), 15u);
        for (const hostsim::Request& q : sim.Requests()) {
            EXPECT_TRUE(q.viaAdvanceState);
            EXPECT_EQ(q.inLoPlane, 0);
            EXPECT_EQ(q.inHiPlane, colors - 1);
            EXPECT_EQ(q.outHiPlane, colors - 1);
            EXPECT_EQ(q.inputRate, hostapi::kFixedOne);
        }
        // The third request is the last strip of row 0, columns 18..20.
        EXPECT_EQ(sim.Requests()[2].inRect.left, 18);
        EXPECT_EQ(sim.Requests()[2].inRect.right, 20);
        const hostsim::Difference d = hostsim::Compare(sim.Output(), InvertedImage(input, colors));
        EXPECT_TRUE(d.same) << d.reason;
    }
}

TEST_F(HostSim, PadsRowsAndAlignsBuffers) {
    // In idle mode Start requests nothing, so the record is left as the run ended and can be
    // driven by hand below.
    config.mode = fake::kIdle;
    Configure();
    sim.SetImage(PatternImage(Format::RGB16, 7, 3));
    ASSERT_EQ(sim.RunFilter(), 0);
    // Serve a request by hand through the record, as a Continue would see it.
    hostapi::FilterRecord* r = sim.Record();
    ASSERT_NE(r, nullptr);
    // Turning 32-bit coordinates off makes the host read the 16-bit inRect set next.
    r->bigDocumentData->PluginUsing32BitCoordinates = 0;
    // This covers rows 1..2 and columns 2..6, which is 5 pixels, with planes 1 and 2.
    r->inRect = hostapi::Rect{1, 2, 3, 7};
    r->inLoPlane = 1;
    r->inHiPlane = 2;
    r->inputRate = hostapi::kFixedOne;
    EXPECT_EQ(r->advanceState(), 0);
    // 5 pixels x 2 planes x 2 bytes = 20, rounded to 32, plus 16.
    EXPECT_EQ(r->inRowBytes, 48);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r->inData) % 16, 0u);
    const uint16_t* row1 = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(r->inData) + 48);
    // The second served row is image row 2. Its first pixel is x=2, and its first sample is plane
    // 1 because inLoPlane is 1.
    EXPECT_EQ(row1[0], uint16_t(Pattern(Format::RGB16, 2, 2, 1)));
    EXPECT_EQ(row1[1], uint16_t(Pattern(Format::RGB16, 2, 2, 2)));
    EXPECT_EQ(row1[2], uint16_t(Pattern(Format::RGB16, 3, 2, 1)));
    // Only inRect was set, and the outRect left empty by Finish still applies, so no output buffer
    // is handed out.
    EXPECT_EQ(r->outData, nullptr);
}

TEST_F(HostSim, TransparencyPlaneIsServedButNotRequestedByDefault) {
    const Image input = PatternImage(Format::RGB8, 12, 4, true);
    sim.SetImage(input);
    ASSERT_EQ(sim.RunFilter(), 0) << sim.ViolationText();
    // With transparency the document has 4 planes while the layer planes count only the 3 colors.
    // The default requests stop at plane 2.
    const fake::Call& start = Log().calls[2];
    EXPECT_EQ(start.planes, 4);
    EXPECT_EQ(start.inLayerPlanes, 3);
    EXPECT_EQ(start.outLayerPlanes, 3);
    EXPECT_EQ(start.filterCase, 4);
    for (const hostsim::Request& q : sim.Requests()) EXPECT_EQ(q.inHiPlane, 2);
    // The transparency plane keeps the input's values.
    EXPECT_TRUE(hostsim::Compare(sim.Output(), InvertedImage(input, 3)).same);

    // requestAllPlanes makes the plug-in ask for the transparency plane too. On Gray16 that means
    // 2 planes, and InvertedImage with 2 planes expects both to be inverted.
    config.requestAllPlanes = 1;
    Configure();
    sim.SetImage(PatternImage(Format::Gray16, 12, 4, true));
    ASSERT_EQ(sim.RunFilter(), 0);
    EXPECT_EQ(Log().calls[2].planes, 2);
    EXPECT_EQ(Log().calls[2].inLayerPlanes, 1);
    for (const hostsim::Request& q : sim.Requests()) EXPECT_EQ(q.inHiPlane, 1);
    EXPECT_TRUE(hostsim::Compare(sim.Output(), InvertedImage(sim.Input(), 2)).same);
}

TEST_F(HostSim, FilterRectangleSmallerThanTheImage) {
    // The filter rectangle is passed in both the 16-bit and the 32-bit fields.
    sim.Options().filterRect = hostapi::VRect{1, 2, 3, 5};
    const Image input = PatternImage(Format::Gray8, 8, 6);
    sim.SetImage(input);
    ASSERT_EQ(sim.RunFilter(), 0);
    const fake::Call& c = Log().calls[0];
    EXPECT_EQ(c.filterTop, 1);
    EXPECT_EQ(c.filterLeft, 2);
    EXPECT_EQ(c.filterBottom, 3);
    EXPECT_EQ(c.filterRight, 5);
    EXPECT_EQ(sim.Record()->bigDocumentData->filterRect32.right, 5);
    // The fake exports by the image size, so the whole image comes back.
    EXPECT_TRUE(hostsim::Compare(sim.Output(), InvertedImage(input, 1)).same);
}

TEST_F(HostSim, RecordsRateAndPlaneMistakes) {
    config.skipRate = 1;
    Configure();
    sim.SetImage(PatternImage(Format::Gray8, 3, 2));
    // The run still succeeds, but each of the two one-strip rows adds a violation for its zero
    // inputRate.
    EXPECT_EQ(sim.RunFilter(), 0);
    ASSERT_EQ(sim.Violations().size(), 2u);
    EXPECT_NE(sim.Violations()[0].find("inputRate is 0"), std::string::npos) << sim.Violations()[0];
}

TEST_F(HostSim, BigDocumentsUse32BitRectangles) {
    // 40000 columns: beyond the 16-bit fields. Computed, so nothing large is held.
    hostsim::Shape shape{Format::Gray8, 40000, 2, false};
    sim.SetComputedImage(hostsim::ComputedImage::FromSamples(shape, [](int32_t x, int32_t y, int) {
        return double((x + y) % 256);
    }));
    ASSERT_EQ(sim.RunFilter(), 0) << sim.ViolationText();
    const fake::Call& c = Log().calls[0];
    EXPECT_EQ(c.imageH, 32767);
    EXPECT_EQ(c.imageV, 2);
    EXPECT_EQ(c.bigH, 40000);
    EXPECT_EQ(c.bigV, 2);
    ASSERT_EQ(sim.Requests().size(), 80u);
    EXPECT_TRUE(sim.Requests().back().coords32);
    EXPECT_EQ(sim.Requests().back().inRect.right, 40000);
    EXPECT_EQ(sim.Requests().back().inRect.left, 39000);
    // A computed image without a sink keeps no output.
    EXPECT_TRUE(sim.Output().Empty());

    // Without big-document data the 16-bit fields are all there is.
    Configure();
    sim.Options().bigDocument = false;
    sim.SetImage(PatternImage(Format::RGB8, 6, 2));
    ASSERT_EQ(sim.RunFilter(), 0);
    EXPECT_EQ(Log().calls[0].bigH, -1);
    EXPECT_FALSE(sim.Requests()[0].coords32);
    EXPECT_EQ(sim.Record()->bigDocumentData, nullptr);
}

TEST_F(HostSim, ComputedImageFeedsASinkWithoutStoringTheImage) {
    const hostsim::Shape shape{Format::RGB16, 2500, 40, false};
    // Taking values modulo 32769 keeps them within the 16-bit range 0..32768, so the inverted
    // value 32768 - v is exact.
    auto value = [](int32_t x, int32_t y, int p) { return double((x * 3 + y * 5 + p * 1000) % 32769); };
    uint64_t deliveredPixels = 0, wrong = 0, unmodified = 0;
    uint64_t hash = hostsim::kHashSeed;
    sim.SetComputedImage(hostsim::ComputedImage::FromSamples(shape, value), [&](const hostsim::Delivery& d) {
        // The sink sees each output buffer as the host hands it back: its rectangle, row stride,
        // pixel size and whether it was modified.
        if (!d.modified) {
            ++unmodified;
            return;
        }
        const int32_t w = d.rect.right - d.rect.left;
        for (int32_t row = 0; row < d.rect.bottom - d.rect.top; ++row) {
            const uint16_t* s = reinterpret_cast<const uint16_t*>(d.data + size_t(row) * d.rowBytes);
            hash = hostsim::HashBytes(s, size_t(w) * d.pixelBytes, hash);
            for (int32_t i = 0; i < w; ++i)
                for (int p = 0; p < 3; ++p)
                    if (s[i * 3 + p] != 32768 - value(d.rect.left + i, d.rect.top + row, p)) ++wrong;
            deliveredPixels += uint64_t(w);
        }
    });
    ASSERT_EQ(sim.RunFilter(), 0) << sim.ViolationText();
    // 2500 columns in strips of 1000 gives 3 deliveries a row, and 40 rows give 120 deliveries
    // covering every pixel once.
    EXPECT_EQ(deliveredPixels, 2500u * 40u);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(unmodified, 0u);
    EXPECT_TRUE(sim.Output().Empty());

    // An export-only pass hands back buffers the plug-in did not touch.
    config.exportOnly = 1;
    Configure();
    deliveredPixels = 0;
    ASSERT_EQ(sim.RunFilter(), 0);
    EXPECT_EQ(deliveredPixels, 0u);
    // All 3 x 40 buffers come back unmodified because the plug-in wrote nothing.
    EXPECT_EQ(unmodified, 3u * 40u);

    // Untracked (the bench checks the pixels itself), every buffer counts as
    // modified: a sink that skips unmodified ones then still sees them all.
    sim.Options().trackModified = false;
    unmodified = 0;
    ASSERT_EQ(sim.RunFilter(), 0);
    EXPECT_EQ(deliveredPixels, 2500u * 40u);
    EXPECT_EQ(unmodified, 0u);
    // exportOnly is still on, so the buffers hold the input, and comparing them against the
    // inversion counts mismatches.
    EXPECT_GT(wrong, 0u);  // the untouched buffers hold the input, not the inversion
}

// ---- host switches --------------------------------------------------------

TEST_F(HostSim, HandleProcedureTablesAsAskedFor) {
    sim.SetImage(PatternImage(Format::Gray8, 2, 2));
    const struct {
        hostsim::HandleProcsMode mode;
        int version, count, setSizeNull, usable;
    } cases[] = {
        {hostsim::HandleProcsMode::Normal, 1, 8, 0, 1},
        {hostsim::HandleProcsMode::Absent, -1, -1, 0, 0},
        {hostsim::HandleProcsMode::Version2, 2, 8, 0, 0},
        {hostsim::HandleProcsMode::Count7, 1, 7, 0, 0},
        {hostsim::HandleProcsMode::NullSetSize, 1, 8, 1, 0},
    };
    // Each table shape gets a fresh simulator. Only the normal table is usable, so only it leads
    // to a new handle that is still alive after the run.
    for (const auto& c : cases) {
        HostSimulator fresh;
        ASSERT_TRUE(fresh.Load(FakePath("filter")));
        fresh.Options().handleProcs = c.mode;
        fresh.SetImage(PatternImage(Format::Gray8, 2, 2));
        // Clears the log, so calls[0] is this simulator's Parameters call.
        Configure();
        ASSERT_EQ(fresh.RunFilter(), 0);
        const fake::Call& call = Log().calls[0];
        EXPECT_EQ(call.handleProcsVersion, c.version);
        EXPECT_EQ(call.numHandleProcs, c.count);
        EXPECT_EQ(call.setSizeNull, c.setSizeNull);
        EXPECT_EQ(call.handleUsable, c.usable);
        EXPECT_EQ(fresh.TotalProcs().newHandle, c.usable);
        EXPECT_EQ(fresh.Handles().LiveHandles(), size_t(c.usable));
    }
}

TEST_F(HostSim, CountsLocksAndFindsOneLeftLocked) {
    sim.SetImage(PatternImage(Format::Gray8, 2, 2));
    ASSERT_EQ(sim.RunFilter(), 0);
    // By default each call locks and unlocks the handle exactly once, leaving nothing locked
    // between calls.
    for (const hostsim::CallRecord& c : sim.Calls()) {
        EXPECT_EQ(c.procs.lock, 1);
        EXPECT_EQ(c.procs.unlock, 1);
        EXPECT_EQ(c.handlesLockedAfter, 0);
    }
    config.leakLock = 1;
    Configure();
    ASSERT_EQ(sim.RunFilter(), 0);
    const hostsim::CallRecord* start = sim.FindCall(kStart);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->procs.unlock, 0);
    // The lock skipped in Start is never made up, because later calls lock and unlock in pairs.
    // The handle therefore stays locked to the end of the run.
    EXPECT_EQ(start->handlesLockedAfter, 1);
    EXPECT_EQ(sim.Calls().back().handlesLockedAfter, 1);
}

TEST_F(HostSim, MovesUnlockedHandlesBetweenCalls) {
    sim.SetImage(PatternImage(Format::Gray8, 2, 2));
    ASSERT_EQ(sim.RunFilter(), 0);
    hostapi::Handle h = reinterpret_cast<hostapi::Handle>(sim.Data());
    char* before = *h;
    // The fake counts its calls in the first byte of the block: four so far,
    // starting from the host's fill pattern 0xBE.
    EXPECT_EQ(uint8_t(before[0]), uint8_t(0xBE + 4));
    // Unlocked blocks are moved: the master pointer changes, but the block's contents travel with
    // it.
    sim.Handles().MoveUnlocked();
    EXPECT_NE(*h, before);
    EXPECT_EQ(uint8_t((*h)[0]), uint8_t(0xBE + 4));
}

TEST_F(HostSim, AdvanceStateAbsentOrFailing) {
    sim.SetImage(PatternImage(Format::RGB8, 5, 4));
    // Without advanceState the plug-in's strip walk returns -50 before requesting anything.
    sim.Options().advanceStateAbsent = true;
    EXPECT_EQ(sim.RunFilter(), -50);
    EXPECT_EQ(Log().calls[2].advanceStateNull, 1);
    EXPECT_EQ(sim.TotalProcs().advanceState, 0);

    sim.Options().advanceStateAbsent = false;
    // The fourth advanceState call fails with -1234, so only three of the four one-strip rows are
    // served.
    sim.Options().advanceStateFailAfter = 3;
    sim.Options().advanceStateFailCode = -1234;
    EXPECT_EQ(sim.RunFilter(), -1234);
    EXPECT_EQ(sim.TotalProcs().advanceState, 4);
    EXPECT_EQ(sim.Requests().size(), 3u);
    // The three strips before the failure reached the output.
    EXPECT_EQ(sim.Output().Sample(2, 2, 0), Inverted(Format::RGB8, sim.Input().Sample(2, 2, 0)));
    // Row 3 was never served, so its output still equals the input.
    EXPECT_EQ(sim.Output().Sample(2, 3, 0), sim.Input().Sample(2, 3, 0));
}

TEST_F(HostSim, AbortAnswersTrueAfterNCalls) {
    sim.SetImage(PatternImage(Format::Gray16, 4, 10));
    // One strip per row on a 4x10 image. The seventh abort call answers true after the seventh
    // strip, and the plug-in returns -128 without Finish being sent.
    sim.Options().abortAfter = 6;
    EXPECT_EQ(sim.RunFilter(), -128);
    EXPECT_EQ(sim.TotalProcs().abort, 7);
    EXPECT_EQ(sim.TotalProcs().advanceState, 7);
    EXPECT_EQ(sim.Selectors(), (std::vector<int16_t>{kParameters, kPrepare, kStart}));
}

TEST_F(HostSim, HooksHaveTheLastWordOnEachRequestAndSeeEachAbortCall) {
    sim.SetImage(PatternImage(Format::RGB8, 5, 4));
    std::vector<size_t> served;
    std::vector<int> aborts;
    std::vector<uint8_t> zeros(64, 0);
    // The hook runs after the host has filled the record, so replacing inData there decides what
    // the plug-in reads.
    sim.Options().onServed = [&](const hostsim::Request& q, hostapi::FilterRecord& r) {
        EXPECT_TRUE(q.viaAdvanceState);
        served.push_back(sim.RequestCount());
        if (q.inRect.top == 1) r.inData = zeros.data();  // what the plug-in reads for row 1
    };
    sim.Options().onAbort = [&](int call) { aborts.push_back(call); };
    ASSERT_EQ(sim.RunFilter(), 0) << sim.ViolationText();
    // Both hooks count from 1, one for each of the four one-strip rows.
    EXPECT_EQ(served, (std::vector<size_t>{1, 2, 3, 4}));
    EXPECT_EQ(aborts, (std::vector<int>{1, 2, 3, 4}));
    for (int32_t x = 0; x < 5; ++x) {
        for (int p = 0; p < 3; ++p) {
            // The zeros inverted give 255.
            EXPECT_EQ(sim.Output().Sample(x, 1, p), 255) << "the hook's zeros, inverted";
            EXPECT_EQ(sim.Output().Sample(x, 2, p), Inverted(Format::RGB8, sim.Input().Sample(x, 2, p)));
        }
    }
}

TEST_F(HostSim, DetectsWritesPastTheRecordAndOutData) {
    sim.SetImage(PatternImage(Format::RGB8, 4, 2));
    config.overrunRecord = 1;
    Configure();
    EXPECT_EQ(sim.RunFilter(), 0);
    ASSERT_EQ(sim.Violations().size(), 1u);
    EXPECT_NE(sim.Violations()[0].find("past the filter record"), std::string::npos) << sim.Violations()[0];

    config.overrunRecord = 0;
    config.overrunOut = 1;
    Configure();
    EXPECT_EQ(sim.RunFilter(), 0);
    // A 4x2 image takes one strip per row, so the write past outData is found twice.
    EXPECT_EQ(sim.Violations().size(), 2u) << sim.ViolationText();  // one per strip
    EXPECT_NE(sim.ViolationText().find("past the pixels of outData"), std::string::npos);
}

// Each case sets what Start writes and returns. It then checks the text the host read, the message
// it would show, whether the buffer was written, and the violation expected.
TEST_F(HostSim, ErrorStringIsOfferedCheckedAndShownAsTheHostShowsIt) {
    const std::string missing = "the application is missing.";
    const std::string longest(255, 'w');
    const std::string because = "Could not complete the Fake Filter command because ";
    const struct {
        const char* name;
        bool offered;
        std::string text;  // written by Start; none when empty
        int32_t overrun;
        int16_t startResult;
        std::string errorText, message;
        bool written;
        const char* violation;  // the only one expected, or none
    } cases[] = {
        {"reported", true, missing, 0, hostsim::kErrReportString, missing, because + missing, true, nullptr},
        {"longest", true, longest, 0, hostsim::kErrReportString, longest, because + longest, true, nullptr},
        {"success", true, "", 0, 0, "", "", false, nullptr},
        {"cancel", true, "", 0, -128, "", "", false, nullptr},
        // Finish gets a zeroed buffer, and the host shows nothing on success.
        {"written on success", true, missing, 0, 0, "", "", true, nullptr},
        {"overrun", true, missing, 1, hostsim::kErrReportString, missing, because + missing, true,
         "Start: the plug-in wrote past the 256-byte errorString buffer (byte 256)"},
        {"empty report", true, "", 0, hostsim::kErrReportString, "", because, false,
         "Start: returned errReportString (-30904) with an empty errorString"},
        {"not offered", false, missing, 0, hostsim::kErrReportString, "", "", false,
         "Start: returned errReportString (-30904) but the host offered no errorString buffer"},
    };
    sim.SetImage(PatternImage(Format::Gray8, 2, 2));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting every case from default settings keeps earlier cases' fields from carrying
        // over.
        config = fake::Config();
        config.mode = fake::kIdle;
        config.writeError = !c.text.empty();
        // The size plus 1 copies the terminator; the 255-character case fills exactly 256 bytes.
        std::memcpy(config.errorText, c.text.c_str(), c.text.size() + 1);
        config.errorOverrun = c.overrun;
        config.startResult = c.startResult;
        Configure();
        sim.Options().errorString = c.offered;
        EXPECT_EQ(sim.RunFilter(), c.startResult);
        EXPECT_EQ(sim.ErrorText(), c.errorText);
        EXPECT_EQ(sim.HostMessage(), c.message);
        EXPECT_EQ(sim.ErrorStringWritten(), c.written);
        if (c.violation) {
            EXPECT_EQ(sim.ViolationText(), std::string(c.violation) + "\n");
        } else {
            EXPECT_TRUE(sim.Violations().empty()) << sim.ViolationText();
        }
        // Every call, including Finish after Start wrote its text, must receive a zeroed buffer
        // exactly when one is offered.
        ASSERT_EQ(size_t(Log().count), sim.Calls().size());
        for (int32_t i = 0; i < Log().count; ++i) {
            EXPECT_EQ(Log().calls[i].errorStringNull, !c.offered) << "call " << i;
            EXPECT_EQ(Log().calls[i].errorStringDirty, 0) << "call " << i;
        }
    }
}

TEST_F(HostSim, ParametersHandleIsPassedAndKept) {
    sim.Options().parametersHandle = true;
    sim.SetImage(PatternImage(Format::Gray8, 2, 2));
    ASSERT_EQ(sim.RunFilter(), 0);
    ASSERT_NE(sim.Record()->parameters, nullptr);
    EXPECT_TRUE(sim.Handles().Valid(sim.Record()->parameters));
    // A second run must hand the same parameters handle back, not a new one.
    hostapi::Handle first = sim.Record()->parameters;
    ASSERT_EQ(sim.RunFilter(), 0);
    EXPECT_EQ(sim.Record()->parameters, first);
}

TEST_F(HostSim, CustomizedRecordAndSelectorsOutsideTheSequence) {
    // The hook changes the record before the calls, so the plug-in sees 2 planes on an RGB16
    // image.
    sim.Options().customizeRecord = [](hostapi::FilterRecord& r) { r.planes = 2; };
    sim.SetImage(PatternImage(Format::RGB16, 3, 3));
    config.mode = fake::kIdle;
    Configure();
    ASSERT_EQ(sim.RunFilter(), 0);
    EXPECT_EQ(Log().calls[0].planes, 2);
    // A selector outside the host sequence reaches the plug-in's default branch, returns 0 and is
    // logged last.
    EXPECT_EQ(sim.CallSelector(6), 0);
    EXPECT_EQ(Log().calls[Log().count - 1].selector, 6);
}

TEST_F(HostSim, AboutGetsThePlatformWindow) {
    // The window value reaches the plug-in through the About platform data. No filter has run, so
    // the data value stays 0.
    EXPECT_EQ(sim.RunAbout(0x1234), 0);
    ASSERT_EQ(Log().count, 1);
    EXPECT_EQ(Log().calls[0].selector, hostapi::filterSelectorAbout);
    EXPECT_EQ(Log().calls[0].aboutWindow, 0x1234);
    EXPECT_EQ(sim.Data(), 0);
    EXPECT_EQ(sim.Calls().size(), 1u);
    // Without platform data the plug-in logs -1 and answers -50, which the host does not count as
    // a violation.
    EXPECT_EQ(sim.RunAbout(0, false), -50);
    EXPECT_EQ(Log().calls[1].aboutWindow, -1);
    EXPECT_TRUE(sim.Violations().empty());
}

TEST_F(HostSim, AboutDialogIsSeenAndClosed) {
    LUMIVANE_CASE_STARTS_THREADS();
    config.aboutBox = 1;
    Configure();
    // A throwaway static window owns the message box and is destroyed at the end of the test.
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    // The host closes the modal About box after 100 ms and records what it saw.
    sim.Options().aboutCloseAfterMs = 100;
    EXPECT_EQ(sim.RunAbout(reinterpret_cast<intptr_t>(owner)), 0);
    const hostsim::DialogSeen& seen = sim.AboutDialog();
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Fake About");
    EXPECT_EQ(seen.owner, owner);
    bool found = false;
    for (const std::string& t : seen.texts) found = found || t == "About the fake";
    EXPECT_TRUE(found);
    EXPECT_GT(seen.rect.right, seen.rect.left);
    DestroyWindow(owner);
}

TEST_F(HostSim, TimesTheStartCall) {
    sim.SetImage(PatternImage(Format::RGB8, 50, 50));
    ASSERT_EQ(sim.RunFilter(), 0);
    // Loose bounds only: Start must take some time and finish within 30 seconds.
    EXPECT_GT(sim.StartSeconds(), 0.0);
    EXPECT_LT(sim.StartSeconds(), 30.0);
}

// ---- images and files ----------------------------------------------------

TEST(HostSimImage, MakeCompareAndConvert) {
    const Image a = PatternImage(Format::RGB16, 5, 4);
    Image b = a;
    EXPECT_TRUE(hostsim::Compare(a, b).same);
    // A single sample raised by 2 gives one difference at x=3, y=2, plane 1. The 2.0 tolerance
    // then accepts it.
    b.SetSample(3, 2, 1, b.Sample(3, 2, 1) + 2);
    hostsim::Difference d = hostsim::Compare(a, b);
    EXPECT_FALSE(d.same);
    EXPECT_EQ(d.x, 3);
    EXPECT_EQ(d.y, 2);
    EXPECT_EQ(d.plane, 1);
    EXPECT_EQ(d.differing, 1u);
    EXPECT_TRUE(hostsim::Compare(a, b, 2.0).same);
    EXPECT_FALSE(hostsim::Compare(a, PatternImage(Format::RGB16, 5, 3)).same);

    const Image gray = Image::Make(Format::Gray8, 2, 1, [](int32_t x, int32_t, int) { return x ? 255.0 : 0.0; });
    const Image rgb16 = gray.Convert(Format::RGB16);
    EXPECT_EQ(rgb16.Planes(), 3);
    // Gray 255 converts to the 16-bit maximum 32768 in all three planes.
    EXPECT_EQ(rgb16.Sample(1, 0, 2), 32768.0);
    // Asking for transparency adds a second plane set to 1.0, meaning opaque.
    const Image f = rgb16.Convert(Format::Gray32, true);
    EXPECT_EQ(f.Planes(), 2);
    EXPECT_FLOAT_EQ(float(f.Sample(1, 0, 0)), 1.0f);
    EXPECT_FLOAT_EQ(float(f.Sample(1, 0, 1)), 1.0f);  // opaque
    // A value above the 16-bit range comes back as 32768.
    EXPECT_EQ(Image::Make(Format::Gray16, 1, 1, [](int32_t, int32_t, int) { return 40000.0; }).Sample(0, 0, 0), 32768.0);
}

TEST(HostSimImage, FilesRoundTrip) {
    const std::string folder = testing_support::PrivateTempFolder();
    const Image rgb8 = PatternImage(Format::RGB8, 9, 7);
    const Image rgb16 = PatternImage(Format::RGB16, 9, 7);
    const Image gray32 = PatternImage(Format::Gray32, 9, 7);
    const Image rgba = PatternImage(Format::RGB8, 9, 7, true);
    std::string error;
    Image back;

    // PNG carries the transparency plane, while PPM keeps 8-bit and 16-bit samples and PFM keeps
    // floats.
    ASSERT_TRUE(hostsim::WriteImageFile(folder + "a.png", rgba, &error)) << error;
    ASSERT_TRUE(hostsim::ReadImageFile(folder + "a.png", &back, &error)) << error;
    EXPECT_TRUE(hostsim::Compare(back, rgba).same);

    ASSERT_TRUE(hostsim::WriteImageFile(folder + "b.ppm", rgb8, &error)) << error;
    ASSERT_TRUE(hostsim::ReadImageFile(folder + "b.ppm", &back, &error)) << error;
    EXPECT_TRUE(hostsim::Compare(back, rgb8).same);

    // 16-bit host samples survive the trip through 0..65535.
    ASSERT_TRUE(hostsim::WriteImageFile(folder + "c.ppm", rgb16, &error)) << error;
    ASSERT_TRUE(hostsim::ReadImageFile(folder + "c.ppm", &back, &error)) << error;
    EXPECT_TRUE(hostsim::Compare(back, rgb16).same) << hostsim::Compare(back, rgb16).reason;

    ASSERT_TRUE(hostsim::WriteImageFile(folder + "d.pfm", gray32, &error)) << error;
    ASSERT_TRUE(hostsim::ReadImageFile(folder + "d.pfm", &back, &error)) << error;
    EXPECT_TRUE(hostsim::Compare(back, gray32).same) << hostsim::Compare(back, gray32).reason;

    // JPEG is lossy, so only the requested format and the size are checked after reading it as
    // RGB16.
    ASSERT_TRUE(hostsim::WriteImageFile(folder + "e.jpg", rgb8, &error)) << error;
    ASSERT_TRUE(hostsim::ReadImageFile(folder + "e.jpg", Format::RGB16, &back, &error)) << error;
    EXPECT_EQ(back.GetFormat(), Format::RGB16);
    EXPECT_EQ(back.Width(), 9);

    // An unknown extension, a missing file and a file with bad contents must each fail.
    EXPECT_FALSE(hostsim::WriteImageFile(folder + "f.xyz", rgb8, &error));
    EXPECT_FALSE(hostsim::ReadImageFile(folder + "missing.png", &back, &error));
    testing_support::WriteFileText(folder + "bad.png", "not an image");
    EXPECT_FALSE(hostsim::ReadImageFile(folder + "bad.png", &back, &error));
}

// ---- the command-line program -----------------------------------------------

namespace {

int RunProgram(const std::string& commandLine, std::string* output) {
    const std::string outFile = testing_support::PrivateTempFolder() + "cli-output.txt";
    // The output file handle is made inheritable so the child can write its stdout and stderr into
    // it.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return -1;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = out;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    // CreateProcessA may modify its command-line buffer, so it gets a writable copy.
    std::string cmd = commandLine;
    const BOOL started = CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // The parent's copy is closed right after the start, leaving only the child holding the file.
    CloseHandle(out);
    // -1 means the file or the process could not be made; otherwise the result is the child's exit
    // code.
    if (!started) return -1;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(outFile);
    output->assign(bytes.begin(), bytes.end());
    return int(code);
}

}  // namespace

TEST(HostSimCli, RunsAPlugInOnAnImageFile) {
    const std::string build = testing_support::BuildFolder();
    if (build.empty()) HOSTSIM_SKIP("LUMIVANE_BUILD_DIR not set");
    // A process start costs about a minute in the emulated 32-bit Wine; the
    // program's code is the library tested above in both builds.
    if (std::string(testing_support::Arch()) == "x86") HOSTSIM_SKIP("a process start is slow here");
    const std::string exe = "\"" + build + "hostsim.exe\"";
    const std::string folder = testing_support::PrivateTempFolder();
    const Image input = PatternImage(Format::RGB16, 16, 12);
    std::string error;
    ASSERT_TRUE(hostsim::WriteImageFile(folder + "in.ppm", input, &error)) << error;
    std::string out;

    // The paths are quoted because the build and temp folders may contain spaces. --info adds the
    // document, name and result-code lines checked below.
    EXPECT_EQ(RunProgram(exe + " --plugin \"" + FakePath("filter") + "\" --input \"" + folder +
                             "in.ppm\" --output \"" + folder + "out.ppm\" --info",
                         &out),
              0)
        << out;
    EXPECT_NE(out.find("document  rgb16 16 x 12"), std::string::npos) << out;
    EXPECT_NE(out.find("result code: 0"), std::string::npos) << out;
    EXPECT_NE(out.find("name      Fake Filter"), std::string::npos) << out;
    Image back;
    ASSERT_TRUE(hostsim::ReadImageFile(folder + "out.ppm", &back, &error)) << error;
    EXPECT_TRUE(hostsim::Compare(back, InvertedImage(input, 3)).same);

    EXPECT_EQ(RunProgram(exe + " --help", &out), 0);
    EXPECT_NE(out.find("usage: hostsim"), std::string::npos) << out;
    // Each bad invocation must exit with 1 and name its problem in the output.
    EXPECT_EQ(RunProgram(exe + " --plugin \"" + FakePath("filter") + "\" --input \"" + folder +
                             "none.png\" --output \"" + folder + "x.png\"",
                         &out),
              1);
    EXPECT_NE(out.find("cannot open"), std::string::npos) << out;
    EXPECT_EQ(RunProgram(exe + " --plugin \"" + FakePath("nokind") + "\" --info", &out), 1);
    EXPECT_NE(out.find("no 'kind'"), std::string::npos) << out;
    EXPECT_EQ(RunProgram(exe + " --plugin \"" + FakePath("filter") + "\" --input \"" + folder +
                             "in.ppm\" --output \"" + folder + "y.png\" --format cmyk8",
                         &out),
              1);
    EXPECT_NE(out.find("unknown format"), std::string::npos) << out;
    EXPECT_EQ(RunProgram(exe + " --plugin \"" + FakePath("filter") + "\" --input \"" + folder + "in.ppm\"", &out), 1);
    EXPECT_NE(out.find("--input needs --output"), std::string::npos) << out;
    EXPECT_EQ(RunProgram(exe + " --plugin \"" + FakePath("filter") + "\" --input \"" + folder +
                             "in.ppm\" --output \"" + folder + "g.pgm\" --format gray8",
                         &out),
              0)
        << out;
    EXPECT_NE(out.find("document  gray8 16 x 12"), std::string::npos) << out;

    // A plug-in built to fail with errReportString, with and without the buffer.
    const std::string failing = exe + " --plugin \"" + FakePath("reporter") + "\" --input \"" + folder +
                                "in.ppm\" --output \"" + folder + "r.ppm\"";
    const std::string says =
        std::string("\nhost says  Could not complete the Fake Filter command because ") + fake::kReportedText + "\n";
    // With --error-string the host shows the plug-in's text before the result code and prints no
    // warning.
    EXPECT_EQ(RunProgram(failing + " --error-string", &out), 1);
    // Carriage returns are removed so the expected text can use plain newlines.
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    EXPECT_NE(out.find(says + "result code: -30904\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;
    // Without the buffer the host shows no message and warns instead, while the result code is
    // still printed.
    EXPECT_EQ(RunProgram(failing, &out), 1);
    EXPECT_EQ(out.find("host says"), std::string::npos) << out;
    EXPECT_NE(out.find("warning   Start: returned errReportString (-30904) but the host offered no errorString"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("result code: -30904"), std::string::npos) << out;
}

// ---- the real plug-in, when it has been built --------------------------------

TEST(HostSimRealPlugin, PropertyListIsAccepted) {
    const std::string build = testing_support::BuildFolder();
    const std::string path = build + testing_support::PluginFileName();
    // The test is skipped when the build folder is unset or the plug-in file has not been built.
    if (build.empty() || !testing_support::FileExists(path)) HOSTSIM_SKIP(("no " + path).c_str());
    HostSimulator sim;
    ASSERT_TRUE(sim.Load(path)) << sim.LastError();
    const hostsim::PiplInfo& p = sim.Pipl();
    EXPECT_EQ(p.name, "Lumivane Studio...");
    EXPECT_EQ(p.category, "Orvando");
    EXPECT_EQ(p.entryName, "PluginMain");
    EXPECT_EQ(p.properties.size(), 10u);
    EXPECT_EQ(p.maxRows, 2000000);
    EXPECT_EQ(p.filterCases.size(), 7u);
    // Each of the listed image modes must be enabled.
    for (int16_t mode : {1, 3, 10, 11, 16, 17}) EXPECT_TRUE(p.Enables(mode)) << mode;
    EXPECT_FALSE(p.Enables(hostapi::plugInModeCMYKColor));
}
