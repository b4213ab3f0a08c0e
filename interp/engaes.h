#pragma once
// AES deciphering (ECB, no padding) for the Eng550 reader, over libcrypto.

#include <cstddef>
#include <cstdint>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

class CAesDecoder {
 public:
  CAesDecoder();
  virtual ~CAesDecoder();
  CAesDecoder(const CAesDecoder&) = delete;
  CAesDecoder& operator=(const CAesDecoder&) = delete;

  // Prepares deciphering with a 16-, 24- or 32-byte key (AES-128, -192,
  // -256). False for another length or when libcrypto refuses.
  bool ExpandDecryptKey(const uint8_t* key, size_t keyLength);
  // Deciphers the whole 16-byte blocks of the length; a remainder below 16
  // bytes is not written. in and out may be the same buffer.
  bool DecipherBuffer(const uint8_t* in, uint8_t* out, size_t length);

 private:
  EVP_CIPHER_CTX* m_ctx = nullptr;
  bool m_ready = false;
};
