# Covers: every source in ffgl/, plugin/, fx/ and effects/ (no call that waits for the GPU).
# The host thread must never wait for the GPU: fails when the plugin's
# sources use a call that blocks on it or reads pixels into client memory.
file(GLOB_RECURSE sources ${ROOT}/ffgl/*.cpp ${ROOT}/plugin/*.cpp ${ROOT}/fx/*.cpp
     ${ROOT}/effects/*.cpp)
# The frame-exact analysis waits by design; only file renders (the frei0r
# layer) ask for it, never an FFGL host.
list(REMOVE_ITEM sources ${ROOT}/fx/subject/subject_exact.cpp)
set(problems "")
foreach(source IN LISTS sources)
  file(READ ${source} text)
  foreach(call glFinish glWaitSync glGetTexImage glGetBufferSubData glGetnTexImage)
    if(text MATCHES "${call}[ \t]*\\(")
      list(APPEND problems "${source}: ${call}")
    endif()
  endforeach()
  # Fences are only ever polled: flags 0, timeout 0.
  string(REGEX MATCHALL "glClientWaitSync\\([^;]*\\)" waits "${text}")
  foreach(wait IN LISTS waits)
    if(NOT wait MATCHES ", *0, *0\\)$")
      list(APPEND problems "${source}: ${wait}")
    endif()
  endforeach()
  # Pixels are read only into a pixel-pack buffer: the destination is an offset.
  string(REGEX MATCHALL "glReadPixels\\([^;]*\\)" reads "${text}")
  foreach(read IN LISTS reads)
    if(NOT read MATCHES "(nullptr|reinterpret_cast<void\\*>\\([^;]*\\))\\)$")
      list(APPEND problems "${source}: ${read}")
    endif()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "host-thread calls that can wait for the GPU:\n${problems}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources checked")
