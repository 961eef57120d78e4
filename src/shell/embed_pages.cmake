# cmake -DBROTLI=tool -DFOLDER=web -DOUTPUT=file.cpp -P embed_pages.cmake
# Writes the table EMBEDDED_PAGES: every file below FOLDER, compressed.

file(GLOB_RECURSE files RELATIVE ${FOLDER} ${FOLDER}/*)
set(rows "")
foreach(file ${files})
  execute_process(COMMAND ${BROTLI} --best --force --output=${OUTPUT}.br ${FOLDER}/${file}
                  COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${OUTPUT}.br hex HEX)
  string(REGEX REPLACE "(..)" "\\\\x\\1" bytes ${hex})
  string(APPEND rows "    {\"/${file}\", \"${bytes}\"sv},\n")
endforeach()
file(REMOVE ${OUTPUT}.br)

file(WRITE ${OUTPUT} "#include \"shell/pages.hpp\"

using namespace std::string_view_literals;

static constexpr velka::shell::EmbeddedPage ROWS[] = {
${rows}};

const std::span<const velka::shell::EmbeddedPage> velka::shell::EMBEDDED_PAGES = ROWS;
")
