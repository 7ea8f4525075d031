// impl_mirror.cpp - exports of the rope mirror.
#include "ffi/impl.hpp"
#include "mirror/mirror.hpp"

namespace tovra::core::ffi::impl {

// The handle holds a unique_ptr to the mirror, the same type snapshot returns, so both kinds of
// mirror fit one handle type and the exports below reach through it with an arrow.
Ref<MirrorValue> ropemirror_new(std::string_view text, std::uint64_t revision) {
    return Ref<MirrorValue>::make([&] { return std::make_unique<core::RopeMirror>(text, revision); });
}

// Throws CoreError: a base_revision of 4 on a mirror at 5 is a RevisionMismatch. That and
// InvalidRange leave the mirror unchanged, but on HashMismatch the changes and the new revision
// are already in place.
void ropemirror_apply_delta(MirrorValue& self, std::uint64_t base_revision, std::uint64_t revision,
                            std::vector<TextChange> changes, std::optional<std::uint32_t> expected_hash) {
    self->apply_delta(base_revision, revision, changes, expected_hash);
}

Bytes ropemirror_encode(MirrorValue& self, TextEncoding encoding, bool bom, bool crlf) {
    return self->encode(encoding, bom, crlf);
}

std::uint32_t ropemirror_hash(MirrorValue& self) { return self->hash(); }
std::string ropemirror_head(MirrorValue& self, std::uint64_t max_chars) { return self->head(max_chars); }
// Counts UTF-16 units, the unit of change offsets; an emoji beyond U+FFFF is 2 units here and 4
// bytes in UTF-8.
std::uint64_t ropemirror_len_utf16(MirrorValue& self) { return self->len_utf16(); }
std::uint64_t ropemirror_len_utf8(MirrorValue& self) { return self->len_utf8(); }
std::uint64_t ropemirror_revision(MirrorValue& self) { return self->revision(); }

Ref<MirrorValue> ropemirror_snapshot(MirrorValue& self) {
    return Ref<MirrorValue>::make([&] { return self->snapshot(); });
}

std::string ropemirror_text(MirrorValue& self) { return self->text(); }

std::optional<std::string> ropemirror_unencodable(MirrorValue& self, TextEncoding encoding) {
    return self->unencodable(encoding);
}

}  // namespace tovra::core::ffi::impl
