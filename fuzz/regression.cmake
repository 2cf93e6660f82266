# One short, fixed fuzz run of a harness from its seeds, for the tests:
#   cmake -DHARNESS=<program> -DRUNS=<n> -DSEEDS=<folder> -DWORK=<folder> -P regression.cmake
# WORK starts empty each time, so that every run starts from the seeds alone.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
execute_process(
  COMMAND ${HARNESS} -runs=${RUNS} -seed=1 -max_len=4096 -artifact_prefix=${WORK}/
    ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${HARNESS} failed (${result}); what it found is in ${WORK}")
endif()
