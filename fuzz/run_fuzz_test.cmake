# One fixed, repeatable fuzz run for CTest. New inputs go to a scratch folder
# emptied first (libFuzzer writes to its first folder only), so the seed
# corpus in the source tree never changes and each run starts the same.
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/corpus" "${SCRATCH}/artifacts")
set(dictionary)
if(EXISTS "${DICTIONARY}")
    set(dictionary "-dict=${DICTIONARY}")
endif()
execute_process(
    COMMAND "${FUZZER}" -runs=${RUNS} -seed=1 -max_len=${MAX_LEN} -timeout=20
            -print_final_stats=1 ${dictionary}
            "-artifact_prefix=${SCRATCH}/artifacts/"
            "${SCRATCH}/corpus" "${CORPUS}"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${status}); the input is in ${SCRATCH}/artifacts")
endif()
