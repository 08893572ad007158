/*
 * Hands the command line to the application and returns its result.
 */
#include "app/run.h"

int main(int argc, char** argv)
{
    return kemra::app::run(argc, argv);
}
