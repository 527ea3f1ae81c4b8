// The demo program's entry point; start-up lives in app/startup.cpp.
#include "app/startup.h"

int main(int argc, char** argv)
{
    return colvane::runProgram(argc, argv);
}
