/* tovra_core.h - the C exports of the Tovra core library.
 *
 * The core is reached only through these functions. Values that are not plain numbers cross
 * as CoreBuffer in a big-endian wire format; every export that can fail takes a CoreCallStatus
 * as its last argument, zeroed by the caller, and writes it only when the call does not
 * succeed (code 1: a CoreError in errorBuf; code 2: a fault, its UTF-8 message in errorBuf).
 * Argument buffers and handles passed in belong to the core from then on; buffers returned
 * (results and errorBuf) belong to the caller, who gives them back with
 * ffi_tovra_core_buffer_free. Valid C11; every export is safe to call from any thread.
 */
#ifndef TOVRA_CORE_H
#define TOVRA_CORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A byte buffer allocated and freed by the core. data is never null in a buffer the core made;
 * memory is owned only when capacity > 0. */
typedef struct CoreBuffer {
    /* Tells owned memory from borrowed or absent memory, whatever len says. Leave it unchanged
       when handing a buffer back. */
    uint64_t capacity;
    uint64_t len;
    /* A failed call returns a buffer with null data and len 0, which the exports fuzzer insists
       on. An empty result also has len 0, so decide by the status code and not by the length. */
    uint8_t *data;
} CoreBuffer;

/* A view of bytes the caller owns, copied by ffi_tovra_core_buffer_from_bytes. */
typedef struct ForeignBytes {
    /* Signed 32 bits here against 64 in CoreBuffer, so one copy can bring in at most 2147483647
       bytes. */
    int32_t len;
    const uint8_t *data;
} ForeignBytes;

/* The outcome of one call: 0 success, 1 CoreError, 2 fault, 3 cancelled. */
typedef struct CoreCallStatus {
    /* Success does not write this field, so zero the whole status before using it again; a code
       left from an earlier call would make a good call look failed. */
    int8_t code;
    /* Its format depends on code: a serialized CoreError for 1, plain message text for 2. Check
       code before decoding, and free the buffer in both cases. */
    CoreBuffer errorBuf;
} CoreCallStatus;

/* Called exactly once per poll with the poll's data value and 0 (ready) or 1 (poll again). */
typedef void (*CoreFutureContinuation)(uint64_t data, int8_t poll_result);

/* buffers */
CoreBuffer ffi_tovra_core_buffer_from_bytes(ForeignBytes bytes, CoreCallStatus *call_status);
/* A new buffer of len bytes, not yet written: the caller fills it and passes it in. */
CoreBuffer ffi_tovra_core_buffer_alloc(int32_t len, CoreCallStatus *call_status);
/* The buffer comes by value, so the caller's own copy still points at the released memory and must
   not be read or freed again. Do not use this on a buffer already passed as an argument: the core
   owns that one. */
void ffi_tovra_core_buffer_free(CoreBuffer buf, CoreCallStatus *call_status);

/* futures of the asynchronous functions */
void ffi_tovra_core_future_poll_buffer(uint64_t future, CoreFutureContinuation continuation,
                                       uint64_t data);
/* Call it after the continuation has reported 0. The outcome of the asynchronous function appears
   here, because the function that started it takes no status. */
CoreBuffer ffi_tovra_core_future_complete_buffer(uint64_t future, CoreCallStatus *call_status);
/* Releases the future itself, not the buffer that complete returned, which stays with the caller.
   Take the result first, since the handle is gone afterwards. */
void ffi_tovra_core_future_free_buffer(uint64_t future);

/* functions */
CoreBuffer tovra_core_fn_func_ai_action(CoreBuffer text, CoreCallStatus *call_status);
/* Takes the whole response body at once. For a body that arrives in chunks, the aistream
   constructor takes the same protocol and status, and the chunks follow through feed. */
CoreBuffer tovra_core_fn_func_ai_answer(CoreBuffer protocol, uint16_t status, CoreBuffer body, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_ai_claude_env(CoreBuffer settings, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_ai_cli_aliases(CoreBuffer tool, CoreCallStatus *call_status);
/* The command-line counterpart of ai_answer: a signed exit code takes the place of the HTTP
   status, and the two output streams arrive as separate buffers. */
CoreBuffer tovra_core_fn_func_ai_cli_answer(CoreBuffer tool, int32_t exit_code, CoreBuffer stdout_text, CoreBuffer stderr_text, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_ai_cli_command(CoreBuffer tool, CoreBuffer model, CoreBuffer effort, CoreBuffer messages, CoreBuffer image, CoreBuffer image_file, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_ai_cli_models(CoreBuffer output, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_ai_cli_models_args(CoreBuffer tool, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_ai_cli_places(CoreBuffer tool, CoreBuffer home, CoreBuffer path, CoreCallStatus *call_status);
/* The int8_t carries a yes or no and has no value for failure, so look at call_status before
   trusting the answer. */
int8_t tovra_core_fn_func_ai_cli_signed_in(CoreBuffer tool, int32_t exit_code, CoreBuffer output, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_ai_cli_status_args(CoreBuffer tool, CoreCallStatus *call_status);
int8_t tovra_core_fn_func_ai_excluded(CoreBuffer path, CoreBuffer folders, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_ai_flat(CoreBuffer messages, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_ai_models(uint16_t status, CoreBuffer body, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_ai_models_request(CoreBuffer protocol, CoreBuffer base, CoreBuffer key, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_ai_offer(CoreBuffer found, int8_t apple_speaks, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_ai_request(CoreBuffer protocol, CoreBuffer base, CoreBuffer model, CoreBuffer key, CoreBuffer messages, uint32_t max_tokens, CoreBuffer effort, CoreBuffer image, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_ai_shell_env(CoreBuffer output, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_ai_shell_env_script(CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_ai_style_places(CoreBuffer dir, CoreBuffer home, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_ai_with_style(CoreBuffer messages, CoreBuffer style, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_backlink_line(CoreBuffer line, CoreCallStatus *call_status);
/* The result is a regular expression, so a search using it needs the regex option on. Names go in
   as one serialized list, not as a buffer each. */
CoreBuffer tovra_core_fn_func_backlink_pattern(CoreBuffer names, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_daily_plan(CoreBuffer base, CoreBuffer vault, CoreBuffer folder, CoreBuffer format, CoreBuffer template_path, CoreBuffer at, CoreBuffer names, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_decode_entity(CoreBuffer source, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_decode_markdown_destination(CoreBuffer source, int8_t split_suffix, CoreCallStatus *call_status);
/* The decoded text is UTF-8 with LF line ends only. The result also carries the encoding, BOM and
   CRLF facts that ropemirror_encode needs to write the file back, and a mixed flag; when that is
   not set, encoding restores the same bytes. */
CoreBuffer tovra_core_fn_func_decode_text(CoreBuffer bytes, CoreCallStatus *call_status);
/* Uses the encoding given instead of detecting one. The encoding that decode_text reports for some
   bytes must also be accepted here for those bytes. */
CoreBuffer tovra_core_fn_func_decode_text_as(CoreBuffer bytes, CoreBuffer encoding, CoreCallStatus *call_status);
/* Returns text only, without the encoding facts, so it suits a preview and not a file that will be
   saved again. The text is valid UTF-8 without CR, even if the bytes stop inside a character. */
CoreBuffer tovra_core_fn_func_decode_text_prefix(CoreBuffer bytes, int8_t truncated, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_fill_template(CoreBuffer text, CoreBuffer title, CoreBuffer date_format, CoreBuffer time_format, CoreBuffer at, CoreBuffer names, CoreCallStatus *call_status);
/* Returns a future, not a result: poll it, complete it, then free it. The token handle goes to the
   core with the call, so pass a clone and keep the original for cancelling. */
uint64_t tovra_core_fn_func_folder_tags(CoreBuffer root, int8_t hidden, uint32_t limit, uint64_t token);
/* Field values in at need not form a real date; the formatter has to accept any numbers. An empty
   set of names selects English. */
CoreBuffer tovra_core_fn_func_format_moment(CoreBuffer format, CoreBuffer at, CoreBuffer names, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_front_matter_values(CoreBuffer text, CoreCallStatus *call_status);
int8_t tovra_core_fn_func_is_supported(CoreBuffer name, CoreCallStatus *call_status);
/* Asynchronous like folder_tags, with the same rules for the future and the token. */
uint64_t tovra_core_fn_func_list_files(CoreBuffer root, int8_t hidden, uint64_t token);
/* Bounded at 800 bytes, which is 200 characters of at most 4 UTF-8 bytes. */
CoreBuffer tovra_core_fn_func_note_snippet(CoreBuffer text, CoreCallStatus *call_status);
/* No tag in the list is an empty string. */
CoreBuffer tovra_core_fn_func_note_tags(CoreBuffer text, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_note_title(CoreBuffer text, CoreCallStatus *call_status);
/* The date parts are plain numbers and so cross directly, unlike the serialized at of the daily
   functions. */
CoreBuffer tovra_core_fn_func_quick_note_name(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, CoreCallStatus *call_status);
/* Root, query and options are used up even though the work finishes later, so the caller must not
   keep or free them while the future runs. A refused query shows up when the future is completed. */
uint64_t tovra_core_fn_func_search_folder(CoreBuffer root, CoreBuffer query, CoreBuffer options, uint64_t token);
CoreBuffer tovra_core_fn_func_supported_extensions(CoreCallStatus *call_status);
int8_t tovra_core_fn_func_tree_shows(CoreBuffer name, CoreBuffer filter, CoreBuffer patterns, CoreCallStatus *call_status);
/* Takes the present file text along with the new settings and returns the whole new text, ending
   in a line feed. Reading that text with workspace_settings must give the same settings, so a new
   field has to be added to both sides. */
CoreBuffer tovra_core_fn_func_update_workspace_settings(CoreBuffer text, CoreBuffer settings, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_vault_of(CoreBuffer folder, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_wiki_file_index(CoreBuffer name, CoreBuffer document, CoreBuffer files, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_wiki_relative_path(CoreBuffer name, CoreBuffer document, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_workspace_daily_plan(CoreBuffer root, CoreBuffer settings, CoreBuffer at, CoreBuffer names, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_func_workspace_path(CoreBuffer root, CoreBuffer relative_path, int8_t directory, CoreCallStatus *call_status);
/* Unreadable text comes back as a CoreError with code 1, not as default settings; the caller
   decides what to use instead. */
CoreBuffer tovra_core_fn_func_workspace_settings(CoreBuffer text, CoreCallStatus *call_status);

/* constructors */
uint64_t tovra_core_fn_constructor_aistream_new(CoreBuffer protocol, uint16_t status, CoreCallStatus *call_status);
/* For the output of a command-line tool, which has no HTTP status. If call_status reports a
   failure there is no handle to use or free. */
uint64_t tovra_core_fn_constructor_aistream_tool(CoreBuffer tool, CoreCallStatus *call_status);
uint64_t tovra_core_fn_constructor_canceltoken_new(CoreCallStatus *call_status);
/* The revision given here is the starting point that the first delta's base_revision refers to. */
uint64_t tovra_core_fn_constructor_ropemirror_new(CoreBuffer text, uint64_t revision, CoreCallStatus *call_status);

/* methods: the receiver handle first */
int8_t tovra_core_fn_method_aistream_feed(uint64_t handle, CoreBuffer chunk, CoreCallStatus *call_status);
/* May be called again on the same stream and must give an equal answer, provided each call gets
   its own clone of the handle. */
CoreBuffer tovra_core_fn_method_aistream_finish(uint64_t handle, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_method_aistream_finish_shown(uint64_t handle, CoreCallStatus *call_status);
/* Can be read between feeds as well as at the end. The result of feed tells whether the text
   changed, so a caller can skip this copy when it did not. */
CoreBuffer tovra_core_fn_method_aistream_text(uint64_t handle, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_method_aistream_text_after(uint64_t handle, uint64_t known, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_method_aistream_usage(uint64_t handle, CoreCallStatus *call_status);
/* expected_hash is a buffer because the hash is optional. A hash mismatch is reported with the
   change already applied and the revision advanced, so the mirror then needs a fresh text; other
   refusals leave it as it was. */
void tovra_core_fn_method_ropemirror_apply_delta(uint64_t handle, uint64_t base_revision, uint64_t revision, CoreBuffer changes, CoreBuffer expected_hash, CoreCallStatus *call_status);
/* encoding, bom and crlf are the values decode_text reported. The mirror holds LF text, so crlf is
   what brings the original line ends back. */
CoreBuffer tovra_core_fn_method_ropemirror_encode(uint64_t handle, CoreBuffer encoding, int8_t bom, int8_t crlf, CoreCallStatus *call_status);
/* Computed over the UTF-16 form of the text, so a caller comparing hashes must hash UTF-16 units
   and not UTF-8 bytes. */
uint32_t tovra_core_fn_method_ropemirror_hash(uint64_t handle, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_method_ropemirror_head(uint64_t handle, uint64_t max_chars, CoreCallStatus *call_status);
/* Counts code units, not characters: a character outside the basic plane counts 2 here and 4 in
   len_utf8, while "é" counts 1 and 2. */
uint64_t tovra_core_fn_method_ropemirror_len_utf16(uint64_t handle, CoreCallStatus *call_status);
uint64_t tovra_core_fn_method_ropemirror_len_utf8(uint64_t handle, CoreCallStatus *call_status);
uint64_t tovra_core_fn_method_ropemirror_revision(uint64_t handle, CoreCallStatus *call_status);
/* The number returned is a new handle, not a revision. The snapshot has the text and revision of
   this moment and must be freed separately. */
uint64_t tovra_core_fn_method_ropemirror_snapshot(uint64_t handle, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_method_ropemirror_text(uint64_t handle, CoreCallStatus *call_status);
CoreBuffer tovra_core_fn_method_ropemirror_unencodable(uint64_t handle, CoreBuffer encoding, CoreCallStatus *call_status);
/* Uses up the handle it is given, so pass a clone if the token is still to be asked or freed
   later. */
void tovra_core_fn_method_canceltoken_cancel(uint64_t handle, CoreCallStatus *call_status);
int8_t tovra_core_fn_method_canceltoken_is_cancelled(uint64_t handle, CoreCallStatus *call_status);

/* clone and free of handles */
uint64_t tovra_core_fn_clone_aistream(uint64_t handle, CoreCallStatus *call_status);
/* Gives up one handle. Handles passed to a method are already used up, so free only those still
   held. */
void tovra_core_fn_free_aistream(uint64_t handle, CoreCallStatus *call_status);
/* A clone refers to the same token, which is what lets one handle cancel work that was started
   with another. */
uint64_t tovra_core_fn_clone_canceltoken(uint64_t handle, CoreCallStatus *call_status);
void tovra_core_fn_free_canceltoken(uint64_t handle, CoreCallStatus *call_status);
/* Another handle to the same mirror, so later deltas show through both. Use snapshot for a state
   that must stay fixed. */
uint64_t tovra_core_fn_clone_ropemirror(uint64_t handle, CoreCallStatus *call_status);
void tovra_core_fn_free_ropemirror(uint64_t handle, CoreCallStatus *call_status);

/* compatibility check */
uint32_t ffi_tovra_core_contract_version(void);
/* Each function, method and constructor above has a checksum of the same name here, which a caller
   compares with the value it was built against. Add, rename or remove both together; buffer,
   future, clone and free calls have none. */
uint16_t tovra_core_checksum_func_ai_action(void);
uint16_t tovra_core_checksum_func_ai_answer(void);
uint16_t tovra_core_checksum_func_ai_claude_env(void);
uint16_t tovra_core_checksum_func_ai_cli_aliases(void);
uint16_t tovra_core_checksum_func_ai_cli_answer(void);
uint16_t tovra_core_checksum_func_ai_cli_command(void);
uint16_t tovra_core_checksum_func_ai_cli_models(void);
uint16_t tovra_core_checksum_func_ai_cli_models_args(void);
uint16_t tovra_core_checksum_func_ai_cli_places(void);
uint16_t tovra_core_checksum_func_ai_cli_signed_in(void);
uint16_t tovra_core_checksum_func_ai_cli_status_args(void);
uint16_t tovra_core_checksum_func_ai_excluded(void);
uint16_t tovra_core_checksum_func_ai_flat(void);
uint16_t tovra_core_checksum_func_ai_models(void);
uint16_t tovra_core_checksum_func_ai_models_request(void);
uint16_t tovra_core_checksum_func_ai_offer(void);
uint16_t tovra_core_checksum_func_ai_request(void);
uint16_t tovra_core_checksum_func_ai_shell_env(void);
uint16_t tovra_core_checksum_func_ai_shell_env_script(void);
uint16_t tovra_core_checksum_func_ai_style_places(void);
uint16_t tovra_core_checksum_func_ai_with_style(void);
uint16_t tovra_core_checksum_func_backlink_line(void);
uint16_t tovra_core_checksum_func_backlink_pattern(void);
uint16_t tovra_core_checksum_func_daily_plan(void);
uint16_t tovra_core_checksum_func_decode_entity(void);
uint16_t tovra_core_checksum_func_decode_markdown_destination(void);
uint16_t tovra_core_checksum_func_decode_text(void);
uint16_t tovra_core_checksum_func_decode_text_as(void);
uint16_t tovra_core_checksum_func_decode_text_prefix(void);
uint16_t tovra_core_checksum_func_fill_template(void);
/* Asynchronous functions have an ordinary checksum too: it returns at once, with no future to
   poll. */
uint16_t tovra_core_checksum_func_folder_tags(void);
uint16_t tovra_core_checksum_func_format_moment(void);
uint16_t tovra_core_checksum_func_front_matter_values(void);
uint16_t tovra_core_checksum_func_is_supported(void);
uint16_t tovra_core_checksum_func_list_files(void);
uint16_t tovra_core_checksum_func_note_snippet(void);
uint16_t tovra_core_checksum_func_note_tags(void);
uint16_t tovra_core_checksum_func_note_title(void);
uint16_t tovra_core_checksum_func_quick_note_name(void);
uint16_t tovra_core_checksum_func_search_folder(void);
uint16_t tovra_core_checksum_func_supported_extensions(void);
uint16_t tovra_core_checksum_func_tree_shows(void);
uint16_t tovra_core_checksum_func_update_workspace_settings(void);
uint16_t tovra_core_checksum_func_vault_of(void);
uint16_t tovra_core_checksum_func_wiki_file_index(void);
uint16_t tovra_core_checksum_func_wiki_relative_path(void);
uint16_t tovra_core_checksum_func_workspace_daily_plan(void);
uint16_t tovra_core_checksum_func_workspace_path(void);
uint16_t tovra_core_checksum_func_workspace_settings(void);
/* Needs no receiver handle, so methods can be checked before any object exists. */
uint16_t tovra_core_checksum_method_aistream_feed(void);
uint16_t tovra_core_checksum_method_aistream_finish(void);
uint16_t tovra_core_checksum_method_aistream_finish_shown(void);
uint16_t tovra_core_checksum_method_aistream_text(void);
uint16_t tovra_core_checksum_method_aistream_text_after(void);
uint16_t tovra_core_checksum_method_aistream_usage(void);
uint16_t tovra_core_checksum_method_ropemirror_apply_delta(void);
uint16_t tovra_core_checksum_method_ropemirror_encode(void);
uint16_t tovra_core_checksum_method_ropemirror_hash(void);
uint16_t tovra_core_checksum_method_ropemirror_head(void);
uint16_t tovra_core_checksum_method_ropemirror_len_utf16(void);
uint16_t tovra_core_checksum_method_ropemirror_len_utf8(void);
uint16_t tovra_core_checksum_method_ropemirror_revision(void);
uint16_t tovra_core_checksum_method_ropemirror_snapshot(void);
uint16_t tovra_core_checksum_method_ropemirror_text(void);
uint16_t tovra_core_checksum_method_ropemirror_unencodable(void);
uint16_t tovra_core_checksum_method_canceltoken_cancel(void);
uint16_t tovra_core_checksum_method_canceltoken_is_cancelled(void);
/* Constructors are checked the same way, before the first handle is made. */
uint16_t tovra_core_checksum_constructor_aistream_new(void);
uint16_t tovra_core_checksum_constructor_aistream_tool(void);
uint16_t tovra_core_checksum_constructor_canceltoken_new(void);
uint16_t tovra_core_checksum_constructor_ropemirror_new(void);

#ifdef __cplusplus
}
#endif

#endif /* TOVRA_CORE_H */
