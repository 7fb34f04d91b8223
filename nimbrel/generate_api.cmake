# Generates the interface header from nimbrel.api: the content hash, the
# function ids, the call table and the wire layout of every record made of
# fixed-size fields (bool, i32, u32, u64), which both sides read and write
# through. Run as a build step:
#   cmake -DINPUT=<nimbrel.api> -DOUTPUT=<header> -P generate_api.cmake
# Optional -DHASH_SALT=<n> adds n to the hash (only for a test library that
# must disagree with the application).

file(STRINGS "${INPUT}" lines)
set(canonical "")
set(ids "")
set(calls "")
set(layouts "")
set(count 0)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" " " line "${line}")
  string(APPEND canonical "${line}\n")
  if(line MATCHES "^([0-9]+) ([A-Za-z0-9]+) ([A-Za-z0-9.]+) (S|A|St) ([^ ]+) ([^ ]+) ([^ ]+)$")
    set(id ${CMAKE_MATCH_1})
    set(code ${CMAKE_MATCH_2})
    set(call ${CMAKE_MATCH_3})
    set(mode ${CMAKE_MATCH_4})
    if(mode STREQUAL "S")
      set(modeName sync)
    elseif(mode STREQUAL "A")
      set(modeName async)
    else()
      set(modeName stream)
    endif()
    if(CMAKE_MATCH_7 STREQUAL "-")
      set(hasError false)
    else()
      set(hasError true)
    endif()
    string(APPEND ids "    ${code} = ${id},\n")
    string(APPEND calls "    {FunctionId::${code}, \"${call}\", CallMode::${modeName}, ${hasError}},\n")
    math(EXPR count "${count} + 1")
  elseif(line MATCHES "^record ([A-Za-z0-9]+) (.+)$")
    set(record ${CMAKE_MATCH_1})
    string(REPLACE " " ";" fields "${CMAKE_MATCH_2}")
    set(fixed true)
    set(bytes 0)
    set(reads "")
    set(writes "")
    foreach(field IN LISTS fields)
      if(NOT field MATCHES "^([A-Za-z0-9]+):(bool|i32|u32|u64)$")
        set(fixed false)
        break()
      endif()
      set(name ${CMAKE_MATCH_1})
      set(type ${CMAKE_MATCH_2})
      if(type STREQUAL "bool")
        set(method boolean)
        math(EXPR bytes "${bytes} + 1")
      else()
        set(method ${type})
        if(type STREQUAL "u64")
          math(EXPR bytes "${bytes} + 8")
        else()
          math(EXPR bytes "${bytes} + 4")
        endif()
      endif()
      string(APPEND reads "        out.${name} = r.${method}();\n")
      string(APPEND writes "        w.${method}(in.${name});\n")
    endforeach()
    if(fixed)
      string(APPEND layouts "struct ${record}Layout {
    static constexpr std::size_t kWireBytes = ${bytes};
    template <typename Reader, typename R> static void read(Reader &r, R &out) {
${reads}    }
    template <typename Writer, typename R> static void write(Writer &w, const R &in) {
${writes}    }
};

")
    endif()
  elseif(NOT line MATCHES "^enum ")
    message(FATAL_ERROR "nimbrel.api: cannot read line: ${line}")
  endif()
endforeach()

# A signed 32-bit value from the first eight hex digits of the SHA-256 of the
# canonical text.
string(SHA256 digest "${canonical}")
string(SUBSTRING "${digest}" 0 8 head)
math(EXPR hash "0x${head}")
if(HASH_SALT)
  math(EXPR hash "(${hash} + ${HASH_SALT}) % 4294967296")
endif()
if(hash GREATER_EQUAL 2147483648)
  math(EXPR hash "${hash} - 4294967296")
endif()

set(content "// Generated from nimbrel.api at build time; do not edit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nimbrel::api {

// Same value in the application and in the library built from the same
// interface definition.
inline constexpr std::int32_t kContentHash = ${hash};

enum class FunctionId : std::int32_t {
${ids}};

enum class CallMode { sync, async, stream };

struct CallInfo {
    FunctionId id;
    const char *name;
    CallMode mode;
    bool hasErrorDecoder;
};

inline constexpr int kCallCount = ${count};

inline constexpr CallInfo kCalls[kCallCount] = {
${calls}};

// The records of fixed-size fields, in wire order: read and write fill or
// take any type with these members (the library's and the application's
// own), through the codec's Reader and Writer; kWireBytes is one record's
// size, the least a list's count may claim per item.
${layouts}
} // namespace nimbrel::api
")

file(WRITE "${OUTPUT}" "${content}")
