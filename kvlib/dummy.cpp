// Defines one function that takes no arguments and returns 0.
int vcal_dummy_k(){return 0;}
