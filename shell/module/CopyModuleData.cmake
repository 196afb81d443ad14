# Puts "Parvek.cfg" and the "RefBooks" folder from SOURCE_DIR beside the module in TARGET_DIR; either may
# be missing.
if(EXISTS ${SOURCE_DIR}/Parvek.cfg)
  file(COPY ${SOURCE_DIR}/Parvek.cfg DESTINATION ${TARGET_DIR})
endif()
if(IS_DIRECTORY ${SOURCE_DIR}/RefBooks)
  file(COPY ${SOURCE_DIR}/RefBooks DESTINATION ${TARGET_DIR})
endif()
