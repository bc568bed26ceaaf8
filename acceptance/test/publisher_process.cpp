/*
 * Runs the publisher binary with --verbose and the caller's arguments, sending its output to
 * name.out, which a TextWatch follows to count publications.
 */
#include "publisher_process.hpp"

#include "program_output.hpp"

namespace acceptance {

PublisherProcess::PublisherProcess(const std::filesystem::path& dir, const std::string& name,
                                   const std::vector<std::string>& args,
                                   const std::vector<std::string>& env)
    : out_(dir / (name + ".out")) {
  std::vector<std::string> argv = {TARNWICK_PUB, "--verbose"};
  argv.insert(argv.end(), args.begin(), args.end());
  process_ = start_program(argv, dir / (name + ".out"), dir / (name + ".err"), env);
}

// Clamps at 0, so a negative value from last_after reads as nothing published.
long long PublisherProcess::published() { return std::max(0LL, out_.last_after("published ")); }

int PublisherProcess::wait_for_end(std::chrono::milliseconds timeout) {
  return wait_for_exit(*process_, timeout);
}

}  // namespace acceptance
