/*
 * Loads a params file into per-node parameter sources. load_params_file opens and parses the YAML.
 * ParamsFileReader then walks node keys recursively, joining them with '/' until it meets
 * "ros__parameters", and flattens the map under it into dotted parameter names. Every failure,
 * from an unopenable file to a yaml-cpp error during the walk, is rethrown as
 * RCLInvalidROSArgsError naming the file.
 */
#include "params_file.hpp"

#include <yaml-cpp/yaml.h>

#include <fstream>
#include <map>

#include "node_name_pattern.hpp"
#include "rclcpp/exceptions.hpp"
#include "yaml_value.hpp"

namespace rclcpp_compat {
namespace {

using rclcpp::exceptions::RCLInvalidROSArgsError;

constexpr const char* kParametersKey = "ros__parameters";

class ParamsFileReader {
 public:
  explicit ParamsFileReader(const std::string& path) : path_(path) {}

  std::vector<ParameterSource> read(const YAML::Node& root) {
    if (!root.IsMap()) {
      fail("the top level must be a map of node names");
    }
    read_node_level(root, "");
    // An entry whose "ros__parameters" is empty still counts, so this fails only when no such key
    // appears anywhere.
    if (sources_.empty()) {
      fail(std::string("no node entry holds \"") + kParametersKey + "\"");
    }
    // Moves the collected sources out, so each reader serves one read.
    return std::move(sources_);
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw RCLInvalidROSArgsError("params file '" + path_ + "': " + why);
  }

  // Keys above "ros__parameters" name the node, outer keys being its namespace.
  void read_node_level(const YAML::Node& map, const std::string& node_path) {
    for (const auto& entry : map) {
      const std::string key = entry.first.as<std::string>();
      if (key == kParametersKey) {
        if (node_path.empty()) {
          fail(std::string("\"") + kParametersKey + "\" must sit under a node name");
        }
        ParameterSource source{to_fully_qualified_node_name(node_path), {}};
        read_parameters(entry.second, "", source.parameters);
        sources_.push_back(std::move(source));
      } else if (entry.second.IsMap()) {
        read_node_level(entry.second, node_path + "/" + key);
      } else {
        // Any other key whose value is not a map, such as "tarnwick: 5", is rejected.
        fail("node '" + node_path + "/" + key + "' lacks \"" + kParametersKey + "\"");
      }
    }
  }

  void read_parameters(const YAML::Node& node, const std::string& prefix,
                       std::map<std::string, rclcpp::ParameterValue>& out) {
    if (node.IsNull() && prefix.empty()) {
      return;  // "ros__parameters:" with nothing under it
    }
    if (!node.IsMap()) {
      fail(std::string("\"") + kParametersKey + "\" must be a map of parameter names");
    }
    for (const auto& entry : node) {
      // Nested maps flatten with '.': "limits: {max: 3}" gives "limits.max". A name reached twice,
      // as with a key "limits.max" beside a nested one, keeps the later value.
      const std::string name = prefix + entry.first.as<std::string>();
      if (entry.second.IsMap()) {
        read_parameters(entry.second, name + ".", out);
      } else {
        out[name] = yaml_to_parameter_value(
            entry.second, "params file '" + path_ + "', parameter '" + name + "'");
      }
    }
  }

  std::string path_;
  std::vector<ParameterSource> sources_;
};

}  // namespace

std::vector<ParameterSource> load_params_file(const std::string& path) {
  std::ifstream stream(path);
  if (!stream) {
    throw RCLInvalidROSArgsError("params file '" + path + "' cannot be opened");
  }
  YAML::Node root;
  try {
    root = YAML::Load(stream);
  } catch (const YAML::Exception& e) {
    throw RCLInvalidROSArgsError("params file '" + path + "' is not valid YAML: " + e.what());
  }
  // Errors raised by fail are not YAML exceptions, so they pass through unchanged.
  try {
    return ParamsFileReader(path).read(root);
  } catch (const YAML::Exception& e) {  // e.g. a key that is not a plain name
    throw RCLInvalidROSArgsError("params file '" + path + "' cannot be read: " + e.what());
  }
}

}  // namespace rclcpp_compat
