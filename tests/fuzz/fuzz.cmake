# One libFuzzer program per harness source: fuzz_<name> from tests/fuzz/<name>.cpp.
set(KW_FUZZ_HARNESSES
  archive kw_installer
  versionnote kw_installer
  dictionary kw_spell
  gpglisting kw_mail
  inifile kw_platform_inifiles
  mailmessage kw_mail
  mailserver kw_mail
  unzip kw_zip
  richtext kw_platform_richedit
  faximage kw_fax
  faxpage kw_fax)
list(LENGTH KW_FUZZ_HARNESSES count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET KW_FUZZ_HARNESSES ${i} name)
  list(GET KW_FUZZ_HARNESSES ${j} library)
  add_executable(fuzz_${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
  target_link_libraries(fuzz_${name} PRIVATE ${library})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endforeach()
