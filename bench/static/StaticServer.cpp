// The server the static-file benchmark measures: the toolkit's WServer with no application,
// so that only the listener and the static file handler run.
//
//   bench_static --docroot DIR --approot DIR --http-address 127.0.0.1 --http-port PORT [--threads
//   N]

#include <Wt/WServer.h>

#include <iostream>

int main(int argc, char** argv)
{
  try {
    Wt::WServer server(argc, argv);
    server.run();
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  return 0;
}
