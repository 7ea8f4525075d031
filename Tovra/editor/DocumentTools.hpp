// DocumentTools.hpp - the document-tool windows and sheets an editor window owns: one slot for
// each, closed together, in a fixed order, when the window closes or shows another document.
// The features fill the slots, so the editor never names their classes.
#pragma once

#include <memory>
#include <utility>

namespace tovra {

/// One open tool window or sheet of an editor window. Main thread only.
class DocumentTool {
public:
    virtual ~DocumentTool() = default;
    /// Ends the tool; a sheet cancels its running task first.
    virtual void close() = 0;
};

/// Main thread only.
class DocumentTools {
public:
    DocumentTools() = default;
    DocumentTools(const DocumentTools&) = delete;
    DocumentTools& operator=(const DocumentTools&) = delete;
    /// The editor is going: its tools close without reaching back into it.
    ~DocumentTools() {
        life_.reset();
        closeAll();
    }

    std::shared_ptr<DocumentTool> linkCheck;
    std::shared_ptr<DocumentTool> portableCopy;
    std::shared_ptr<DocumentTool> headingRename;
    std::shared_ptr<DocumentTool> sectionExtract;
    std::shared_ptr<DocumentTool> pagePreview;

    /// Closes every tool in the slots' order and empties the slots. A tool that clears its own
    /// slot while closing finds it empty already.
    void closeAll() {
        for (auto* slot : {&linkCheck, &portableCopy, &headingRename, &sectionExtract, &pagePreview})
            if (auto tool = std::exchange(*slot, nullptr)) tool->close();
    }

    /// Expires with the editor: a tool that outlives it touches it only while this is alive.
    std::weak_ptr<void> life() const { return life_; }

private:
    std::shared_ptr<void> life_ = std::make_shared<int>(0);
};

}  // namespace tovra
