# find_package(sealapi) gives the imported targets sealapi::sealapi (the device
# library), sealapi::cryptbridge and sealapi::codepager, with their headers.
include("${CMAKE_CURRENT_LIST_DIR}/sealapiTargets.cmake")
