# The fuzz targets, shared by the clang project (targets/) and the main build's test registration.
set(FUZZ_STORES notes:Note folders:Folder songs:Song setlists:Setlist performances:PerformanceProject
                favourite_lyrics:FavouriteLyrics)
set(FUZZ_TARGET_NAMES wav take_wav preferences lyrics)
foreach(store ${FUZZ_STORES})
  string(REGEX REPLACE ":.*" "" file ${store})
  list(APPEND FUZZ_TARGET_NAMES store_${file})
endforeach()
# The backup restore's archive reader, once its source is there.
set(FUZZ_RESTORE_ARCHIVE_SOURCE "${CMAKE_CURRENT_LIST_DIR}/../app/features/settings/backup/restore_archive.cpp")
if(EXISTS "${FUZZ_RESTORE_ARCHIVE_SOURCE}")
  list(APPEND FUZZ_TARGET_NAMES backup_archive)
endif()
