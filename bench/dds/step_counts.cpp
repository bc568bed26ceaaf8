/*
 * Serves the receiver's side of the line protocol: after "ready" it answers each "count STEP" with
 * that step's counter. Every reply is flushed with std::endl, so the parent's timed read sees it
 * at once.
 */
#include "step_counts.hpp"

#include <sstream>
#include <string>

namespace dds_bench {

void serve_commands(const StepCounts& counts, std::istream& in, std::ostream& out) {
  out << "ready" << std::endl;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string command;
    uint32_t step = 0;
    words >> command;
    if (command == "quit") {
      return;
    }
    if (command == "count" && (words >> step)) {
      out << counts.get(step) << std::endl;
    } else {
      out << "error: unknown command" << std::endl;
    }
  }
}

}  // namespace dds_bench
