// format_go: formats a Go file, or a built-in snippet when no file is
// named, with quorlet's Go front end, and prints the result.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "gofront/format/format.h"

namespace {

constexpr char kSnippet[] =
    "package main\n"
    "import ( \"os\"\n"
    "\"fmt\" )\n"
    "type point struct{ x,y int\n"
    "label string }\n"
    "func main(){\n"
    "p:=point{x:1,y:2,label:\"a\"}\n"
    "fmt.Fprintln(os.Stdout,p)\n"
    "}\n";

}  // namespace

int main(int argc, char** argv) {
  std::string filename = "snippet.go";
  std::string src = kSnippet;
  if (argc > 1) {
    filename = argv[1];
    std::ifstream in(filename, std::ios::binary);
    if (!in) {
      std::cerr << "cannot read " << filename << "\n";
      return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    src = text.str();
  }
  std::string out, errors;
  if (!gofront::format::Source(filename, src, gofront::format::SourceOptions{}, &out, &errors)) {
    std::cerr << errors;
    return 2;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
