"""A time-stamp server for the signing test: answers RFC 3161 requests over
HTTP with `openssl ts -reply`, configured by tsa.cnf in the working folder.
Prints the port it listens on (of 127.0.0.1), then serves until killed."""
import http.server
import subprocess


class Reply(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get('Content-Length', 0)))
        made = subprocess.run(['openssl', 'ts', '-reply', '-config', 'tsa.cnf', '-queryfile', '/dev/stdin',
                               '-out', '/dev/stdout'], input=query, capture_output=True, check=False)
        self.send_response(200 if made.returncode == 0 else 500)
        self.send_header('Content-Type', 'application/timestamp-reply')
        self.send_header('Content-Length', str(len(made.stdout)))
        self.end_headers()
        self.wfile.write(made.stdout)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(('127.0.0.1', 0), Reply)
print(server.server_address[1], flush=True)
server.serve_forever()
