// Sends the page a "doc.pull" call with empty arguments, naming the kind by its text.
void pull(Page& page) { page.call("doc.pull", {}); }
