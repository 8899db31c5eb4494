# The JUCE modules, compiled once into static libraries that every target links.
# Debian's JUCE ships without its bundled codecs: the system zlib is linked and the
# compressed audio formats nobody here reads are switched off.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SONAVOR_ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(SONAVOR_PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(SONAVOR_JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(SONAVOR_ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(SONAVOR_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(SONAVOR_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

# Every JUCE module the system uses, in one library: core, events, data structures, audio
# basics and formats for the engine, the preset code and the offline tools; ALSA audio and
# MIDI devices for the instrument; graphics and components for the screen; the plug-in host
# with the LV2 (JUCE's bundled lilv) and VST3 (JUCE's bundled SDK) formats for the plug-in
# modules. Code that does not touch the devices, the screen or plug-ins links none of their
# objects.
add_library(sonavor_juce_core STATIC)
target_link_libraries(sonavor_juce_core
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_audio_basics
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_processors
    PUBLIC
        PkgConfig::SONAVOR_ZLIB
        PkgConfig::SONAVOR_PNG
        PkgConfig::SONAVOR_JPEG
        PkgConfig::SONAVOR_ALSA
        PkgConfig::SONAVOR_FREETYPE
        PkgConfig::SONAVOR_FONTCONFIG
        juce::juce_recommended_config_flags)
target_compile_definitions(sonavor_juce_core
    PUBLIC
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_PLUGINHOST_LV2=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_VST=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_ALSA=1
        JUCE_JACK=0
        JUCE_STANDALONE_APPLICATION=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_CHECK_MEMORY_LEAKS=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    INTERFACE
        $<TARGET_PROPERTY:sonavor_juce_core,COMPILE_DEFINITIONS>)
target_include_directories(sonavor_juce_core
    INTERFACE $<TARGET_PROPERTY:sonavor_juce_core,INCLUDE_DIRECTORIES>)
# JUCE's own sources are not ours to warn about.
target_compile_options(sonavor_juce_core PRIVATE -w)
set_target_properties(sonavor_juce_core PROPERTIES POSITION_INDEPENDENT_CODE ON)
