# Path and speed planners.
vantrel_test(test_planner LABEL planner
  SOURCES scurve_test.cpp planner_test.cpp
  LIBS interp_plan)
