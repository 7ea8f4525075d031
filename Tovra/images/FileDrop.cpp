// FileDrop.cpp - a drop's decisions are taken at once; its text waits for every copy and for
// the page's mark, and goes in as one change.
#include "images/FileDrop.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "assets/AssetStore.hpp"
#include "assets/Assets.hpp"
#include "assets/ImageTypes.hpp"
#include "document/MarkdownDocument.hpp"
#include "images/DropText.hpp"
#include "images/ImagePage.hpp"
#include "platform/AppError.hpp"
#include "platform/ReadFile.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "storage/NoteFiles.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;

namespace tovra::FileDrop {

namespace {

// "Photo.JPG" gives "jpg", and a name without an extension gives an empty string.
std::string lowerExtension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Judged by the name alone; the file is not opened.
bool isImage(const std::filesystem::path& file) { return ImageTypes::isImageExtension(lowerExtension(file)); }

/// One drop from its plan to the page's answer.
struct Run {
    // Held strongly, so the page outlives the copies still under way. The document is held weakly,
    // so a drop does not keep a closed one alive.
    std::shared_ptr<ImagePage> page;
    std::weak_ptr<MarkdownDocument> document;
    std::int64_t generation = 0;
    // 0 means that the page has given no mark, and done() then inserts nothing.
    std::int64_t mark = 0;
    // One slot for each piece of text in drop order. A slot stays empty until its copy is stored,
    // and for good if the copy fails.
    std::vector<std::optional<std::string>> items;
    std::size_t pending = 0;

    // Called once for each thing waited for; only the last call acts. It matches the enter() made
    // in perform: leave() is called here when the text can no longer go in, otherwise when the
    // page answers the insert.
    void done() {
        if (--pending > 0) return;
        const auto shown = document.lock();
        if (!shown) return;
        // The page may have moved to another document or generation while files were copied, and
        // the mark would then point into the wrong text.
        if (mark == 0 || page->document() != shown || page->generation() != generation) return shown->assets().drops.leave();
        std::string text;
        for (const auto& item : items) {
            // A failed copy leaves no blank line: slots "a", empty, "b" give "a\nb".
            if (!item) continue;
            if (!text.empty()) text += '\n';
            text += *item;
        }
        page->call(PageKind::dropInsert, json{{"mark", mark}, {"text", text}},
                   [weak = document](const BridgeResult&) {
                       if (const auto held = weak.lock()) held->assets().drops.leave();
                   });
    }
};

}  // namespace

// Decides what happens to each dropped thing without copying, opening or inserting anything.
// Folders go to roots, notes to open, and the rest into items as finished text or as an empty slot
// that a copy fills later.
Plan plan(const Material& material, const Settings& settings, bool readOnly,
          const std::function<std::string(const std::filesystem::path&)>& reference) {
    Plan out;
    const std::string alt = DropText::altText(material.alt);
    const bool linkNotes = settings.markdown == DropMarkdown::link;
    for (const auto& link : material.links) out.items.emplace_back(link);
    if (material.image) {
        // The item number is taken before the slot is added, so it is the index of the slot the
        // next line appends. The same holds for the image files below.
        out.copies.push_back({out.items.size(), std::nullopt, material.image->first, material.image->second});
        out.items.emplace_back();
    }
    const auto linked = [&](const std::filesystem::path& file) {
        if (isImage(file)) return "![" + alt + "](" + reference(file) + ")";
        return "[" + DropText::linkName(file.filename().string()) + "](" + reference(file) + ")";
    };
    for (const auto& file : material.files) {
        std::error_code error;
        // A folder whose attributes cannot be read counts as a file.
        const bool folder = std::filesystem::is_directory(file, error) && !error;
        const std::string extension = lowerExtension(file);
        const bool note = settings.notes.count(extension) > 0;
        // The order of these branches is the rule: a link request wins over everything, even for
        // folders; then folders, images that are not to be copied, notes, and images to copy. Any
        // other file is linked.
        if (folder && !material.link) {
            out.roots.push_back(file);
        } else if (material.link || (isImage(file) && !settings.copyImages) || (note && linkNotes)) {
            out.items.emplace_back(linked(file));
        } else if (note) {
            out.open.push_back(file);
        } else if (isImage(file)) {
            out.copies.push_back({out.items.size(), file, {}, Assets::fileName(file.filename().string(), "")});
            out.items.emplace_back();
        } else {
            out.items.emplace_back(linked(file));
        }
    }
    // The empty slots stay, so the indexes still fit; done() skips them when it joins the text.
    if (readOnly) out.copies.clear();
    return out;
}

void insertAtMark(const std::shared_ptr<ImagePage>& page, std::int64_t mark, std::string text,
                  const std::weak_ptr<MarkdownDocument>& document, std::int64_t generation) {
    const auto shown = document.lock();
    if (!shown || page->document() != shown || page->generation() != generation) return;
    // Entered only after the checks above, so the early return needs no leave(); the page's answer
    // brings it.
    shown->assets().drops.enter();
    page->call(PageKind::dropInsert, json{{"mark", mark}, {"text", std::move(text)}}, [document](const BridgeResult&) {
        if (const auto held = document.lock()) held->assets().drops.leave();
    });
}

void perform(const std::shared_ptr<ImagePage>& page, AssetStore& store, const Defaults& defaults, Material material,
             Effects effects) {
    const auto document = page->document();
    if (!document) return;
    // The settings are read once at the drop, so a change made while copies run does not affect
    // it. A Markdown choice in the material itself wins over the stored one.
    Settings settings{defaults.get(keys::copyDroppedImages),
                      material.markdown.value_or(defaults.get(keys::dropMarkdown)), noteExtensions()};
    const auto location = document->filePath();
    auto planned = plan(material, settings, document->readOnly(),
                        [&](const std::filesystem::path& file) { return Assets::reference(defaults, file, location); });
    for (const auto& folder : planned.roots)
        if (effects.makeRoot) effects.makeRoot(folder);
    for (const auto& note : planned.open)
        if (effects.open) effects.open(note);
    if (planned.items.empty()) {
        // Nothing is to be written, but a mark that came with the drop is still answered, with an
        // empty text.
        if (material.mark) insertAtMark(page, *material.mark, {}, document, page->generation());
        return;
    }
    auto run = std::make_shared<Run>();
    run->page = page;
    run->document = document;
    run->generation = page->generation();
    run->mark = material.mark.value_or(0);
    run->items = std::move(planned.items);
    // The extra 1 belongs to this method and is given back by its last line, so a callback that
    // runs at once cannot finish the drop early. Two copies and no mark make 1 + 2 + 1 = 4 calls
    // of done().
    run->pending = 1 + planned.copies.size();
    document->assets().drops.enter();
    if (!material.mark) {
        json at = json::object();
        // Without a position the page gets an empty object.
        if (material.at) at = {{"x", material.at->first}, {"y", material.at->second}};
        ++run->pending;
        page->call(PageKind::dropMark, std::move(at), [run](const BridgeResult& result) {
            if (result.ok() && result.value().is_object()) {
                const auto found = result.value().find("mark");
                // With a failed or odd answer the mark stays 0, and done() ends the drop without
                // inserting.
                if (found != result.value().end() && found->is_number()) run->mark = found->get<std::int64_t>();
            }
            run->done();
        });
    }
    for (auto& copy : planned.copies) {
        AssetStore::Supplier supplier;
        if (copy.file) {
            // Opened without blocking, regular files only: a FIFO named like an image must not
            // hold up the store's queue.
            supplier = [file = *copy.file] {
                // Runs when the store asks for the bytes, not here, so a read error arrives
                // through the store's callback like any other failure.
                int error = 0;
                auto bytes = readFile(file, ReadOptions{}, &error);
                if (!bytes)
                    return SuppliedBytes{{}, AppError::fromErrno(error, Localization::title("The file could not be read."), file)};
                return SuppliedBytes{std::move(*bytes), std::nullopt};
            };
        } else {
            // The bytes are moved out on the first call, so this supplier can deliver them only
            // once. Its copies share the one string.
            supplier = [bytes = std::make_shared<std::string>(std::move(copy.bytes))] {
                return SuppliedBytes{std::move(*bytes), std::nullopt};
            };
        }
        store.store(std::move(supplier), copy.name, document,
                    [run, item = copy.item, alt = DropText::altText(material.alt), failed = effects.failed](StoredFile stored) {
                        // Copies may finish in any order, as each fills its own slot. A failure is
                        // reported and leaves its slot empty, and the other items still go in.
                        if (stored.ok()) run->items[item] = "![" + alt + "](" + stored.reference + ")";
                        else if (failed) failed(*stored.error);
                        run->done();
                    });
    }
    run->done();
}

// TIFF is converted to PNG; other types keep their bytes and only get a matching file name, with
// "png" for a type that has no known extension.
std::optional<std::pair<std::string, std::string>> storedImage(std::string bytes, const std::string& type) {
    std::string lower = type;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower != "image/tiff") {
        const auto extension = ImageTypes::preferredExtension(lower);
        return std::pair{std::move(bytes), "image." + std::string(extension.value_or("png"))};
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    const bool read = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    // Closed even after a failed write, because a loader must be closed before its last reference
    // goes.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* picture = read && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    gchar* png = nullptr;
    gsize size = 0;
    const bool saved = picture && gdk_pixbuf_save_to_buffer(picture, &png, &size, "png", nullptr, nullptr);
    // The picture belongs to the loader, so the loader may go only after the picture has been
    // saved.
    g_object_unref(loader);
    if (!saved) return std::nullopt;
    std::string out(png, size);
    g_free(png);
    return std::pair{std::move(out), std::string("image.png")};
}

std::vector<std::string> webLinks(const DropContent& content) {
    std::vector<std::string> out;
    for (const auto& entry : content.links) {
        // "address", or "address\ntitle".
        const auto newline = entry.find('\n');
        const std::string address = entry.substr(0, newline);
        gchar* scheme = g_uri_parse_scheme(address.c_str());
        // Any scheme except "file" counts, not just web ones; an entry without a scheme is
        // dropped.
        const bool web = scheme && std::string_view(scheme) != "file";
        g_free(scheme);
        if (!web) continue;
        if (newline != std::string::npos) out.push_back(DropText::link(address, std::string_view(entry).substr(newline + 1)));
        else out.push_back(DropText::link(address));
    }
    return out;
}

Material material(const DropRequest& request) {
    Material out;
    // Files win over links, links over an image.
    out.files = request.content.files;
    if (out.files.empty()) out.links = webLinks(request.content);
    // Tests the links as they came, not those webLinks kept: a drop with only file: links gives
    // neither links nor an image.
    if (out.files.empty() && request.content.links.empty() && request.content.image)
        out.image = storedImage(request.content.image->first, request.content.image->second);
    out.link = request.link;
    out.at = request.at;
    return out;
}

}  // namespace tovra::FileDrop
