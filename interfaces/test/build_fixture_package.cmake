# Configures, builds and installs a message package from scratch the way a user would, against
# the ROS prefixes (ROS_PREFIX, colon-separated like AMENT_PREFIX_PATH). Run with
# cmake -DSOURCE_DIR= -DBINARY_DIR= -DROS_PREFIX= -DINSTALL_PREFIX= -DPYTHON= -P <this file>
file(REMOVE_RECURSE "${BINARY_DIR}" "${INSTALL_PREFIX}")
string(REPLACE ":" ";" ROS_PREFIX "${ROS_PREFIX}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BINARY_DIR}"
    "-DCMAKE_PREFIX_PATH=${ROS_PREFIX}" "-DCMAKE_INSTALL_PREFIX=${INSTALL_PREFIX}"
    "-DPython3_EXECUTABLE=${PYTHON}"
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${BINARY_DIR}" --target install --parallel 2
  COMMAND_ERROR_IS_FATAL ANY)
