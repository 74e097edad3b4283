// A library that is not the application module: it lacks the entry.
extern "C" int otra_cosa()
{
    return 0;
}
