// Keeps the test support library non-empty.
namespace luma::test {
int support_library_anchor = 0;
}
