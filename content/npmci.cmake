# Installs the pinned npm packages of the report pages into the build tree (cmake -P).
# -DWORK_DIR=<dir holding package.json and package-lock.json> -DCACHE_DIR=<npm cache> -DNPM=<npm>
# The cache lives in the build tree, so a rebuild works without the registry once it has run.
execute_process(
  COMMAND ${NPM} ci --prefer-offline --no-audit --no-fund --loglevel=error --cache ${CACHE_DIR}
  WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR
    "npm ci failed (${result}): the chart library of the report pages could not be installed.\n"
    "It comes from the npm registry as pinned in content/package-lock.json; once fetched it stays in "
    "${CACHE_DIR}. Reach the registry once, or restore that cache, and build again.\n${output}")
endif()
