// Returns 0 on every call, reading and changing no state.
int vcal_dummy_p(){return 0;}
