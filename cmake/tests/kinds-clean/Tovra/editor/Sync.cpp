// Hands the page the whole text ("doc.pull").
void pull(Page& page) {
    page.call(PageKind::docPull, {{"id", "org.example.notes"}});
    page.call(PageKind::flush, {{"reason", "flush"}});
}
