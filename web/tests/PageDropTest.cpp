// Drops on the page in a shown view: dragged text goes in where it falls; a dragged file is
// refused before the editor sees it, so its contents are never read in as text.
#include "PageFixture.hpp"

namespace tovra::test {
namespace {

class PageDropTest : public PageTest {};

// Drags a file or text (`kind`) over the page and drops it at offset 6; answers which events
// the page refused and whether the editor heard the drop.
constexpr const char* kDrop = R"JS(
  const at = tovra.view.coordsAtPos(6);
  const data = new DataTransfer();
  if (kind === 'file') data.items.add(new File(['# Pasted file\n'], 'note.md', { type: 'text/markdown' }));
  else data.setData('text/plain', 'dropped ');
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

    const json text = window->js(std::string("const kind = 'text';") + kDrop);
    EXPECT_EQ(text["heard"], true);
    EXPECT_EQ(window->pageText(), "First dropped line\n") << "dragged text goes in where it falls";
}

}  // namespace
}  // namespace tovra::test
