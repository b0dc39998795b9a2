# The JUCE modules, compiled once into one static library that every program links.
#
# Debian's JUCE ships without its bundled codecs and image libraries: the system ones are
# linked through pkg-config instead.

pkg_check_modules (ZIZIVEDI_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
                   flac vorbis vorbisfile vorbisenc ogg libpng libjpeg zlib libcurl)

# juce::dsp::FFT opens the unversioned libfftw3f.so at run time; it is not linked.
pkg_check_modules (ZIZIVEDI_FFTW REQUIRED fftw3f)

set (ZIZIVEDI_JUCE_CONFIG
     JUCE_INCLUDE_FLAC_CODE=0
     JUCE_INCLUDE_OGGVORBIS_CODE=0
     JUCE_INCLUDE_PNGLIB_CODE=0
     JUCE_INCLUDE_JPEGLIB_CODE=0
     JUCE_INCLUDE_ZLIB_CODE=0
     JUCER_ENABLE_GPL_MODE=1
     JUCE_DISPLAY_SPLASH_SCREEN=0
     JUCE_REPORT_APP_USAGE=0
     JUCE_USE_MP3AUDIOFORMAT=1
     JUCE_USE_CURL=1
     JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
     JUCE_WEB_BROWSER=0
     JUCE_DSP_USE_SHARED_FFTW=1
     JUCE_STRICT_REFCOUNTEDPOINTER=1
     JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
     JUCE_USE_XRANDR=1
     JUCE_USE_XINERAMA=1
     JUCE_USE_XSHM=1
     JUCE_USE_XRENDER=1
     JUCE_USE_XCURSOR=1)

set (ZIZIVEDI_JUCE_MODULES
     juce_core
     juce_events
     juce_data_structures
     juce_cryptography
     juce_graphics
     juce_gui_basics
     juce_gui_extra
     juce_audio_basics
     juce_audio_formats
     juce_audio_processors
     juce_dsp)

get_target_property (zizivedi_juce_modules_path juce::juce_core INTERFACE_JUCE_MODULE_PATH)

add_library (zizivedi_juce STATIC)

set (zizivedi_module_targets)
set (zizivedi_module_available)
foreach (module IN LISTS ZIZIVEDI_JUCE_MODULES)
    list (APPEND zizivedi_module_targets juce::${module})
    list (APPEND zizivedi_module_available JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

target_link_libraries (zizivedi_juce
    PRIVATE ${zizivedi_module_targets} juce::juce_recommended_config_flags
    PUBLIC PkgConfig::ZIZIVEDI_SYSTEM_LIBS)

# Consumers include the module headers with the very definitions the modules were compiled
# with, and never compile a module source themselves.
target_compile_definitions (zizivedi_juce PUBLIC
    ${ZIZIVEDI_JUCE_CONFIG}
    ${zizivedi_module_available}
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

target_include_directories (zizivedi_juce SYSTEM PUBLIC
    "${zizivedi_juce_modules_path}"
    "${zizivedi_juce_modules_path}/juce_audio_processors/format_types/VST3_SDK")

target_compile_features (zizivedi_juce PUBLIC cxx_std_17)

# JUCE's FLAC reader left-shifts negative samples, its GIF reader (it decodes the dragging-hand
# cursor) indexes its bit buffer at -2 before the first block, and assigning one empty MemoryBlock
# to another hands memcpy two null pointers for zero bytes; keep undefined-behaviour checks fatal
# for our own code and silence only those checks inside the modules.
if (ZIZIVEDI_SANITIZE STREQUAL "address")
    target_compile_options (zizivedi_juce PRIVATE -fno-sanitize=shift-base,bounds,nonnull-attribute)
endif()
