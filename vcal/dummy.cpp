// Yields the constant 0 and touches no state, so call order is irrelevant.
int vcal_dummy_v(){return 0;}
