#Writes OUTPUT : the C++ definition of the core digest the helper accepts,
#taken from DIGEST when given, else from the file CORE.
if (DIGEST)
set(digest "${DIGEST}") elseif(CORE AND EXISTS "${CORE}") file(SHA256 "${CORE}" digest) else()
#No core to accept : a digest no file has.
    string(REPEAT "0" 64 digest) endif() string(TOLOWER "${digest}" digest) if (NOT digest MATCHES "^[0-9a-f]+$")
        message(FATAL_ERROR "the core digest must be 64 hexadecimal digits") endif()
            string(LENGTH "${digest}" length) if (NOT length EQUAL 64)
                message(FATAL_ERROR "the core digest must be 64 hexadecimal digits") endif()
                    set(text
                        "// Generated at build time: the SHA-256 of the one core build this helper starts.\nnamespace "
                        "orbelith::helper {\nextern const char *const kExpectedCoreSha256;\nconst char *const "
                        "kExpectedCoreSha256 = \"${digest}\";\n} // namespace orbelith::helper\n") if (EXISTS
                                                                                                       "${OUTPUT}")
                        file(READ "${OUTPUT}" old) endif() if (NOT old STREQUAL text) file(WRITE "${OUTPUT}"
                                                                                                 "${text}") endif()
