# The two advertising unit identifiers are settings, not code. Each has the unit-identifier
# form: a fixed prefix, a 16-digit account number, a slash and a 10-digit unit number. Both
# units belong to one account. The defaults are test units that no ad network serves.
set(LIRIK_AD_UNIT_PREFIX "lirik-ads-")
set(LIRIK_INTERSTITIAL_UNIT "lirik-ads-0000000000000000/1000000001" CACHE STRING
    "Interstitial advertising unit identifier")
set(LIRIK_BANNER_UNIT "lirik-ads-0000000000000000/1000000002" CACHE STRING
    "Banner advertising unit identifier")

string(REPEAT "[0-9]" 16 _lirik_account_digits)
string(REPEAT "[0-9]" 10 _lirik_unit_digits)
set(LIRIK_AD_UNIT_PATTERN "^${LIRIK_AD_UNIT_PREFIX}(${_lirik_account_digits})/${_lirik_unit_digits}$")

function(lirik_check_ad_unit var)
  set(value "${${var}}")
  if(NOT value MATCHES "${LIRIK_AD_UNIT_PATTERN}")
    message(FATAL_ERROR
      "${var} is '${value}', which is not an advertising unit identifier: expected "
      "'${LIRIK_AD_UNIT_PREFIX}' then a 16-digit account number, a slash and a 10-digit "
      "unit number, for example ${LIRIK_AD_UNIT_PREFIX}0000000000000000/1000000001")
  endif()
  set(${var}_ACCOUNT "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

lirik_check_ad_unit(LIRIK_INTERSTITIAL_UNIT)
lirik_check_ad_unit(LIRIK_BANNER_UNIT)
if(NOT LIRIK_INTERSTITIAL_UNIT_ACCOUNT STREQUAL LIRIK_BANNER_UNIT_ACCOUNT)
  message(FATAL_ERROR
    "LIRIK_INTERSTITIAL_UNIT and LIRIK_BANNER_UNIT name different accounts "
    "(${LIRIK_INTERSTITIAL_UNIT_ACCOUNT} and ${LIRIK_BANNER_UNIT_ACCOUNT}); both units "
    "must belong to one account")
endif()

# The desktop's house service fills an interstitial at most once in this many minutes (the app's
# running minutes, at 30 frames a second), as a real ad service caps how often it serves one
# user. 0 fills every load.
set(LIRIK_HOUSE_AD_MINUTES "3" CACHE STRING
    "Minutes between two interstitials of the desktop's house ad service (0 to 1440)")
if(NOT LIRIK_HOUSE_AD_MINUTES MATCHES "^[0-9]+$" OR LIRIK_HOUSE_AD_MINUTES GREATER 1440)
  message(FATAL_ERROR
    "LIRIK_HOUSE_AD_MINUTES is '${LIRIK_HOUSE_AD_MINUTES}': expected a whole number of minutes "
    "from 0 to 1440")
endif()
