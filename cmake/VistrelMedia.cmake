# Test media made at build time with Debian's ffmpeg: nothing is committed.
#
# vistrel_h264_clip(OUTPUT file.h264 SIZE 704x576 [RATE 25] [FRAMES n] [GOP n]
#                   [SOURCE lavfi-source] [LABEL text] [CLOCK] [INTERLACED] [AUD]
#                   [X264 params] [BSF filters] [FILTER extra-vf] [USER_DATA uuid+text ...]
#                   [APPEND clip ...] [TARGET name])
#   One raw Annex B H.264 stream, 4:2:0, no B-frames, encoded on one thread (the encoder's
#   threads, as many as the machine has cores, change the bytes). SOURCE is the lavfi source
#   (default testsrc2). LABEL burns a text in, CLOCK a running clock (hh:mm:ss.ms of the
#   stream time), both in DejaVu Sans. GOP is the key-frame interval (default RATE).
#   AUD puts access-unit delimiters in, so tools can split the stream per access unit.
#   INTERLACED codes field pictures (top field first). BSF appends bitstream filters
#   (e.g. h264_metadata=sei_user_data=...). USER_DATA replaces the encoder's SEI by one
#   user-data-unregistered message per entry ("uuid+text", in this order) in every key frame,
#   placed before the slices (needs AUD). APPEND adds the bytes of other clips after this one
#   (e.g. for a picture size that changes mid-stream). TARGET, when given, is a custom target
#   that depends on the clip; without it the caller depends on OUTPUT itself.
set(VISTREL_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)

function(vistrel_h264_clip)
  cmake_parse_arguments(C "CLOCK;INTERLACED;AUD" "OUTPUT;SIZE;RATE;FRAMES;GOP;SOURCE;LABEL;TARGET;FILTER"
                        "X264;BSF;USER_DATA;APPEND" ${ARGN})
  if(NOT C_OUTPUT OR NOT C_SIZE)
    message(FATAL_ERROR "vistrel_h264_clip: OUTPUT and SIZE are required")
  endif()
  if(NOT C_RATE)
    set(C_RATE 25)
  endif()
  if(NOT C_FRAMES)
    set(C_FRAMES 50)
  endif()
  if(NOT C_GOP)
    set(C_GOP ${C_RATE})
  endif()
  if(NOT C_SOURCE)
    set(C_SOURCE testsrc2)
  endif()

  set(vf "")
  if(C_LABEL)
    list(APPEND vf "drawtext=fontfile=${VISTREL_FONT}:text='${C_LABEL}':x=16:y=16:fontsize=h/12:fontcolor=white:box=1:boxcolor=black@0.6")
  endif()
  if(C_CLOCK)
    list(APPEND vf "drawtext=fontfile=${VISTREL_FONT}:text='%{pts\\:hms}':x=16:y=h-th-16:fontsize=h/14:fontcolor=yellow:box=1:boxcolor=black@0.6")
  endif()
  if(C_FILTER)
    list(APPEND vf "${C_FILTER}")
  endif()
  list(APPEND vf "format=yuv420p")
  string(JOIN "," vf ${vf})

  set(x264 "bframes=0:keyint=${C_GOP}:min-keyint=${C_GOP}:scenecut=0")
  if(C_AUD)
    string(APPEND x264 ":aud=1")
  endif()
  if(C_X264)
    string(JOIN ":" extra ${C_X264})
    string(APPEND x264 ":${extra}")
  endif()
  set(field_args "")
  if(C_INTERLACED)
    string(APPEND x264 ":interlaced=1:tff=1")
    set(field_args -flags +ildct+ilme)
  endif()
  set(bsf h264_mp4toannexb)
  if(C_BSF)
    list(APPEND bsf ${C_BSF})
  endif()
  set(post "")
  if(C_USER_DATA)
    if(NOT C_AUD)
      message(FATAL_ERROR "vistrel_h264_clip: USER_DATA needs AUD")
    endif()
    list(APPEND bsf filter_units=remove_types=6)
    foreach(entry ${C_USER_DATA})
      list(APPEND bsf "h264_metadata=sei_user_data=${entry}")
    endforeach()
    list(APPEND post --sei-first)
  endif()
  if(C_APPEND)
    list(APPEND post --append ${C_APPEND})
  endif()
  set(post_command "")
  if(post)
    set(post_command COMMAND python3 ${CMAKE_SOURCE_DIR}/cmake/h264_clip_post.py ${C_OUTPUT} ${post})
  endif()
  string(JOIN "," bsf ${bsf})

  if(C_SOURCE MATCHES "=")
    set(src "${C_SOURCE}:size=${C_SIZE}:rate=${C_RATE}")
  else()
    set(src "${C_SOURCE}=size=${C_SIZE}:rate=${C_RATE}")
  endif()
  get_filename_component(dir ${C_OUTPUT} DIRECTORY)
  add_custom_command(
      OUTPUT ${C_OUTPUT}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ffmpeg -nostdin -loglevel error -y -f lavfi -i "${src}"
              -frames:v ${C_FRAMES} -vf "${vf}" -c:v libx264 -threads 1 -profile:v main -preset veryfast
              -x264-params "${x264}" ${field_args} -bsf:v "${bsf}" -f h264 ${C_OUTPUT}
      ${post_command}
      DEPENDS ${C_APPEND} ${CMAKE_SOURCE_DIR}/cmake/h264_clip_post.py
      COMMENT "Generating H.264 clip ${C_OUTPUT}"
      VERBATIM)
  if(C_TARGET)
    add_custom_target(${C_TARGET} DEPENDS ${C_OUTPUT})
  endif()
endfunction()
