// The program's entry point: the one application object and the framework's start.
#include "app/TarveloApp.h"

namespace {
CTarveloApp theApp;
}  // namespace

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
