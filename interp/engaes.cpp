/*
 * Deciphers whole 16-byte AES blocks in ECB mode through one libcrypto context, which the object
 * owns and frees. The key step picks the cipher by key length and sets the ready flag; the data
 * step refuses to run without it.
 */
#include "interp/engaes.h"

#include <openssl/evp.h>

#include <climits>

CAesDecoder::CAesDecoder() : m_ctx(EVP_CIPHER_CTX_new()) {}

CAesDecoder::~CAesDecoder() { EVP_CIPHER_CTX_free(m_ctx); }

bool CAesDecoder::ExpandDecryptKey(const uint8_t* key, size_t keyLength) {
  // Cleared first, so a refused key leaves no earlier key in use.
  m_ready = false;
  const EVP_CIPHER* cipher = keyLength == 16   ? EVP_aes_128_ecb()
                             : keyLength == 24 ? EVP_aes_192_ecb()
                             : keyLength == 32 ? EVP_aes_256_ecb()
                                               : nullptr;
  if (cipher == nullptr || m_ctx == nullptr) return false;
  if (EVP_DecryptInit_ex(m_ctx, cipher, nullptr, key, nullptr) != 1) return false;
  // With padding on, libcrypto would hold back the last block for a final call, which is not made
  // here.
  EVP_CIPHER_CTX_set_padding(m_ctx, 0);
  m_ready = true;
  return true;
}

bool CAesDecoder::DecipherBuffer(const uint8_t* in, uint8_t* out, size_t length) {
  if (!m_ready) return false;
  length -= length % 16;
  while (length > 0) {
    // EVP lengths are int, so longer data goes in parts of at most 2147483632 bytes, INT_MAX
    // rounded down to whole blocks.
    const size_t part = length < (size_t{INT_MAX} & ~size_t{15}) ? length : (size_t{INT_MAX} & ~size_t{15});
    int written = 0;
    if (EVP_DecryptUpdate(m_ctx, out, &written, in, static_cast<int>(part)) != 1) return false;
    in += part;
    out += part;
    length -= part;
  }
  return true;
}
