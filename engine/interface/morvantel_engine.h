/*
 * The C interface of the Morvantel engine library.
 *
 * A host loads libmorvantel-engine (or its AVX2 build) at run time, creates
 * one engine per key with mvt_create, hands it the imposed terms and columns,
 * and drives it with JSON requests through mvt_process. No function lets an
 * exception escape: each reports failure by its result (0 or NULL) and, where
 * it takes one, an English error text.
 *
 * Memory: every buffer the engine fills belongs to the host, which releases
 * it with mvt_free. A buffer the host returns from a callback must come from
 * mvt_alloc (or keep data NULL); the engine releases it whatever the
 * callback returned.
 */
#ifndef MORVANTEL_ENGINE_H
#define MORVANTEL_ENGINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define MVT_API __attribute__((visibility("default")))
#else
#define MVT_API
#endif

#define MVT_API_VERSION 5

/*
 * Bytes and their count. A buffer the engine fills holds size bytes followed
 * by one NUL (so a text can also be read as a C string); an empty result is a
 * one-byte block holding NUL. A buffer left {NULL, 0} holds nothing.
 */
typedef struct mvt_buffer
{
    unsigned char* data;
    uint64_t size;
} mvt_buffer;

/*
 * A picture handed to the picture callback; every pointer is valid only
 * during the callback and every text is NUL-terminated UTF-8.
 */
typedef struct mvt_picture
{
    const unsigned char* data; /* the picture's bytes */
    uint64_t size;             /* their count */
    const char* id;            /* 16 lower-case hexadecimal characters */
    const char* sha256;        /* 64 lower-case hexadecimal characters */
    const char* type;          /* media type, empty when unknown */
    const char* name;          /* file name, or document name ": " picture name */
} mvt_picture;

/* An engine; opaque to the host. */
typedef struct mvt_engine mvt_engine;

/*
 * Asked for the description of a picture. Returning exactly 1 with a
 * description in *description (allocated by mvt_alloc) describes it; any
 * other return gives no description.
 */
typedef int32_t (*mvt_picture_fn)(void* user, const mvt_picture* picture, mvt_buffer* description);

/*
 * Asked for the tags the host's records know for a substitute (size bytes at
 * substitute, NUL after them). Returning exactly 1 with the tags in *tags,
 * separated by line feeds and allocated by mvt_alloc, answers them.
 */
typedef int32_t (*mvt_resolve_fn)(void* user, const char* substitute, uint64_t size, mvt_buffer* tags);

/* 5. */
MVT_API int32_t mvt_api_version(void);

/* The static build text; never freed. */
MVT_API const char* mvt_build(void);

/* "baseline" for the generic build, "avx2" for the AVX2 build. */
MVT_API const char* mvt_variant(void);

/* n + 1 bytes from the engine's allocator, or NULL. */
MVT_API void* mvt_alloc(uint64_t n);

/* Releases buffer->data and sets the buffer to {NULL, 0}; NULL is allowed. */
MVT_API void mvt_free(mvt_buffer* buffer);

/*
 * A new engine from a 32-byte key and an options JSON text (NULL or empty for
 * none: "date_order" "dmy", "context" "default"), or NULL with the reason in
 * *error when error is not NULL.
 */
MVT_API mvt_engine* mvt_create(const void* key, uint64_t key_size, const char* options,
                               mvt_buffer* error);

/* Destroys an engine; NULL does nothing. No other call may be running on it. */
MVT_API void mvt_destroy(mvt_engine* engine);

/* The 12-character fingerprint of the engine's key; 1 on success. */
MVT_API int32_t mvt_key_fingerprint(const mvt_engine* engine, mvt_buffer* out);

/* The JSON object naming the embedded models; 1 on success. */
MVT_API int32_t mvt_models(mvt_buffer* out);

/* Replaces the imposed columns from a JSON list; 1 on success. */
MVT_API int32_t mvt_set_columns(mvt_engine* engine, const char* data, uint64_t size,
                                mvt_buffer* error);

/* Replaces the imposed terms from a JSON list; 1 on success. */
MVT_API int32_t mvt_set_terms(mvt_engine* engine, const char* data, uint64_t size,
                              mvt_buffer* error);

/*
 * Runs the operation a JSON request names on size bytes at data. Returns 1
 * when it succeeded and the result JSON and the output bytes were written;
 * on 0 the result and output buffers are {NULL, 0} and *error says why.
 * Callbacks run on the calling thread, inside this call.
 */
MVT_API int32_t mvt_process(mvt_engine* engine, const char* request, const void* data,
                            uint64_t size, mvt_picture_fn picture, mvt_resolve_fn resolve,
                            void* user, mvt_buffer* result, mvt_buffer* output,
                            mvt_buffer* error);

#ifdef __cplusplus
}
#endif

#endif
