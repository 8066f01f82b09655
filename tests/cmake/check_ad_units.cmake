# Configures the settings-only project once per case: each malformed identifier must stop the
# configure step with a message that names the setting; well-formed ones must pass.
# Run with -DLIRIK_SOURCE_DIR=<repo> -DWORK_DIR=<scratch dir> -P check_ad_units.cmake.
cmake_minimum_required(VERSION 3.25)

set(good_interstitial "lirik-ads-1234567890123456/1000000001")
set(good_banner "lirik-ads-1234567890123456/1000000002")

# name | interstitial | banner | expected message (a regular expression), or PASS
set(cases
  "wrong prefix|lirik-adz-1234567890123456/1000000001|${good_banner}|LIRIK_INTERSTITIAL_UNIT is 'lirik-adz-1234567890123456/1000000001', which is not an advertising unit identifier"
  "account of 15 digits|lirik-ads-123456789012345/1000000001|${good_banner}|LIRIK_INTERSTITIAL_UNIT is .* expected 'lirik-ads-' then a 16-digit account number"
  "account of 17 digits|lirik-ads-12345678901234567/1000000001|${good_banner}|LIRIK_INTERSTITIAL_UNIT is .*not an advertising unit identifier"
  "unit of 9 digits|${good_interstitial}|lirik-ads-1234567890123456/100000000|LIRIK_BANNER_UNIT is 'lirik-ads-1234567890123456/100000000'"
  "no slash|${good_interstitial}|lirik-ads-12345678901234561000000002|LIRIK_BANNER_UNIT is .*a slash and a 10-digit unit number"
  "empty|${good_interstitial}||LIRIK_BANNER_UNIT is .*not an advertising unit identifier"
  "letters in the account|lirik-ads-12345678901234x6/1000000001|${good_banner}|LIRIK_INTERSTITIAL_UNIT is .*not an advertising unit identifier"
  "two accounts|${good_interstitial}|lirik-ads-6543210987654321/1000000002|name different accounts \\(1234567890123456 and 6543210987654321\\)"
  "well formed|${good_interstitial}|${good_banner}|PASS"
)

set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 interstitial)
  list(GET fields 2 banner)
  list(GET fields 3 expected)
  math(EXPR index "${index} + 1")
  set(build "${WORK_DIR}/case${index}")
  file(REMOVE_RECURSE "${build}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/ad_units" -B "${build}"
            "-DLIRIK_SOURCE_DIR=${LIRIK_SOURCE_DIR}"
            "-DLIRIK_INTERSTITIAL_UNIT=${interstitial}" "-DLIRIK_BANNER_UNIT=${banner}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # CMake wraps long messages; join the lines before matching.
  string(REGEX REPLACE "\n *" " " err "${err}")
  if(expected STREQUAL "PASS")
    if(NOT result EQUAL 0)
      string(APPEND failures "\n${name}: configure failed: ${err}")
    endif()
  elseif(result EQUAL 0)
    string(APPEND failures "\n${name}: configure passed, expected it to fail")
  elseif(NOT err MATCHES "${expected}")
    string(APPEND failures "\n${name}: the message does not match '${expected}': ${err}")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "Advertising unit checks:${failures}")
endif()
