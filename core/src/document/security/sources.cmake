list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/aes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arcfour.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypt_filter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto_library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/digest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/encrypt_dict.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_security_handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_standard_security_handler_v2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_standard_security_handler_v4.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_standard_security_handler_v5.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saslprep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saslprep_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standard_key_derivation.cpp
)
# The handlers need libcrypto's headers (the library is opened when first
# used, see crypto_library.h).
# The document target is made after this file is read, so these are added
# once the directory is done (repeating a library the area already lists is
# harmless).
cmake_language(DEFER CALL target_link_libraries vostrel_document PUBLIC ${CMAKE_DL_LIBS})
cmake_language(DEFER CALL target_include_directories vostrel_document PRIVATE ${OPENSSL_INCLUDE_DIR})
