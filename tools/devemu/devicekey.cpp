#include "devicekey.h"

#include <openssl/encoder.h>
#include <openssl/pem.h>

#include <stdexcept>

namespace plovik::devemu {

namespace {

// Generated once with openssl genrsa 2048.
constexpr char kPrivateKeyPem[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC1oPSmJuNjcnmY\n"
    "5D/QmxLQeqM/fxkSSgby61KZBYLasNd+DYpR3VmVB8dXlaZl7FWuv3ALrE7dCJBP\n"
    "QzDxirLIObGOmBOAfdhXzyu3j3qyUjw0kcPmFR6ABmXO5i29ahHhikWQgMSUReze\n"
    "EqRDOo3akWj5cmFLzuHmBUhUbh/SpGrQJ7vrd3rf82oIvteSxrPCQ1KTvDY+kK8n\n"
    "DMmWgQkmRnKo5ZbF0mmcKMpSykyYgsBOBB4gQ45dI4Sck4wzB+AzCVVgYH8G7k/j\n"
    "4cTEWWJ+3suJDqqWJmfGMCmp+yeQQk+d5tNOvO/isrZ5RnCTYMj/m3V3ymtUSpUD\n"
    "ui4cfoixAgMBAAECggEAOEFOlSnFUxdxPyAu/cMSLD1X08JfdxEznsixMBELawXL\n"
    "8NBrz5hR9z1OCjwhKj9teG712r+3O3G8FLi4b4+oeSiZbJOAstMHj4bswPFxLMsY\n"
    "t6WQOfK/nCKfJNqZPyobuLIVgsDHYi9YQp4ef24i4pgYHe7F4O+GezKWqQPk2l4p\n"
    "DZsk4vKLZHwXdzY8RYApYPGonSQxNceclD4K0ky9R1VoMoIjPvZ7UqC3usFXE0K5\n"
    "KOjsCUM8cyphGNPrA8EbhQrfFLDFGwGqqi1SnM1sVb4Y4W0x5ZhTXDCdahqigrKL\n"
    "xWo11qH7yjHIwSq7zDvvkInuyZKBU8OnCjSqaX5EmwKBgQDwx6QdIlD96rxbtl+3\n"
    "HhVUxT7AxwZqLX8LcRZHEZNULzjJd1zdJlMiggAtKi/me8P+hjwIFvc+s50EXrjT\n"
    "hbNS+57UKenG0MHOmi+OJXU1nwEjh7KgZdgJ40rM6/kVkrsPHokjFhZi+2YEMArg\n"
    "/zjF3L0G9JpbTgv8jyPg6ZHuLwKBgQDBHB3cvwe/uwMO6SLuVwmA7N/TDJW7zD+s\n"
    "mptBryOtj5805sRtDkNzQS3PzszV4gCHQPktliL3lTXB0Fva9CTRpWK/N71KkvLq\n"
    "42CEWG3Mq3iaWLHw13jpwcca9nhpT18nOVoaejivF36aEnQeaE1e8AZJfZP/4L/+\n"
    "qBwi2/UfHwKBgQCnLBV33OGayiWpD4B5JTvuNVySgBymD5yLlyK+iSdfZcHpryQc\n"
    "r4U9CkGRGh9TyU6VIyH/A+L5977mz9VHlyagUO8/ozIaxcop5cdqy/sLFbC2uHp+\n"
    "/vb2NocyrAuuvMd/gdX5NFaqtp1n/usuuET0q4Palm2tQwzzd3aTq9eUJQKBgFlA\n"
    "d4TZPemds7ImiqCB1cCiumg+/s2Hfz51TqCzI9hJ8xluNwb4erBARb4wJHgONpRM\n"
    "sV4icBLiAbCMbofqI0JKIDOkvXZEKMXrRWalwEnCTsF3kPZxgE754t5RYCG8L4xf\n"
    "c4edSamTQE5RjR2os2nXofBBfC/dXp+Cb06lPsudAoGAdvDG/X3wKq2pM7/ux9zm\n"
    "G36rikuaQp2qN+hnLfw/CKei527nT1JIjC7JVNz1/Q/mAJelV+FTvw59Xm8ym7J5\n"
    "lFyEKJmQfFwK+QlMhF1A4KeOD403mmG0rtGFV1epxZV1mhqCUAtV29f1vbHOFhCK\n"
    "YC2/KdjPrBRNNJjP7+7aVJM=\n"
    "-----END PRIVATE KEY-----\n";

std::string pkcs1PublicPem(const EVP_PKEY* key) {
    OSSL_ENCODER_CTX* encoder =
        OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_PUBLIC_KEY, "PEM", "type-specific", nullptr);
    unsigned char* bytes = nullptr;
    std::size_t length = 0;
    const bool encoded = encoder != nullptr && OSSL_ENCODER_to_data(encoder, &bytes, &length) == 1;
    OSSL_ENCODER_CTX_free(encoder);
    std::string pem = encoded ? std::string(reinterpret_cast<const char*>(bytes), length) : "";
    OPENSSL_free(bytes);
    return pem;
}

}  // namespace

const DeviceKey& DeviceKey::shared() {
    static const DeviceKey key;
    return key;
}

DeviceKey::DeviceKey() {
    const BioPointer pem(BIO_new_mem_buf(kPrivateKeyPem, sizeof kPrivateKeyPem - 1));
    key_.reset(PEM_read_bio_PrivateKey(pem.get(), nullptr, nullptr, nullptr));
    if (key_) {
        publicKeyPem_ = pkcs1PublicPem(key_.get());
    }
    if (publicKeyPem_.empty()) {
        throw std::runtime_error("the device key does not load");
    }
}

bool DeviceKey::isPublicHalf(const EVP_PKEY* publicKey) const {
    return publicKey != nullptr && EVP_PKEY_eq(key_.get(), publicKey) == 1;
}

}  // namespace plovik::devemu
