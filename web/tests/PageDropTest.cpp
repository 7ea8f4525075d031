// Drops on the page in a shown view: dragged text goes in where it falls; a dragged file is
// refused before the editor sees it, so its contents are never read in as text.
#include "PageFixture.hpp"

namespace tovra::test {
namespace {

class PageDropTest : public PageTest {};

// Drags a file, a file's address, a web address or text (`kind`) over the page and drops it at
// offset 6; answers which events the page refused and whether the editor heard the drop.
constexpr const char* kDrop = R"JS(
  const at = tovra.view.coordsAtPos(6);
  const data = new DataTransfer();
  if (kind === 'file') data.items.add(new File(['# Pasted file\n'], 'note.md', { type: 'text/markdown' }));
  else if (kind === 'path') {
    data.setData('text/uri-list', 'file:///notes/beta.md');
    data.setData('text/plain', '/notes/beta.md');
  } else if (kind === 'web') {
    data.setData('text/uri-list', '# a comment\nhttps://example.org/');
    data.setData('text/plain', 'https://example.org/ ');
  } else data.setData('text/plain', 'dropped ');
  let heard = false;
  const listen = () => { heard = true; };
  tovra.view.contentDOM.addEventListener('drop', listen);
  const refused = {};
  for (const type of ['dragenter', 'dragover', 'drop']) {
    const event = new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true,
                                        clientX: at.left + 1, clientY: (at.top + at.bottom) / 2 });
    tovra.view.contentDOM.dispatchEvent(event);
    refused[type] = event.defaultPrevented && data.dropEffect === 'none';
  }
  tovra.view.contentDOM.removeEventListener('drop', listen);
  return { types: [...data.types], refused, heard };
)JS";

TEST_F(PageDropTest, AFileIsRefusedAndTextIsTaken) {
    SharedDocument shared("First line\n");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach({{"mode", "source"}});

    const json file = window->js(std::string("const kind = 'file';") + kDrop);
    EXPECT_EQ(file["types"], json::array({"Files"}));
    EXPECT_EQ(file["refused"], json({{"dragenter", true}, {"dragover", true}, {"drop", true}}));
    EXPECT_EQ(file["heard"], false) << "the editor reads a dropped file in as text";

    // The sidebar drags a note as its address and its path: the path is not pasted either.
    const json path = window->js(std::string("const kind = 'path';") + kDrop);
    EXPECT_EQ(path["refused"]["drop"], true);
    EXPECT_EQ(path["heard"], false);
    EXPECT_EQ(window->pageText(), "First line\n");

    const json web = window->js(std::string("const kind = 'web';") + kDrop);
    EXPECT_EQ(web["heard"], true) << "a web address is text";
    EXPECT_EQ(window->pageText(), "First https://example.org/ line\n");

    const json text = window->js(std::string("const kind = 'text';") + kDrop);
    EXPECT_EQ(text["heard"], true);
    EXPECT_EQ(window->pageText(), "First dropped https://example.org/ line\n") << "dragged text goes in where it falls";
}

}  // namespace
}  // namespace tovra::test
