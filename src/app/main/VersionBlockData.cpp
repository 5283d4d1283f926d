// The file version block of the client executable (see platform/VersionBlock.h).
// kavimo-tool stamp rewrites the four numbers in a built file.
extern "C" {
__attribute__((used, aligned(8))) const unsigned char kavimo_file_version_block[24] = {
    'K', 'A', 'V', 'I', 'M', 'O', '-', 'V', 'E', 'R', 'S', 'I', 'O', 'N', 0x00, 0x01,
    (KAVIMO_VERSION_A & 0xff), (KAVIMO_VERSION_A >> 8), (KAVIMO_VERSION_B & 0xff),
    (KAVIMO_VERSION_B >> 8),   (KAVIMO_VERSION_C & 0xff), (KAVIMO_VERSION_C >> 8),
    (KAVIMO_VERSION_D & 0xff), (KAVIMO_VERSION_D >> 8)};
}
