#pragma once
// Start and end of the engine (the work behind QeltoStart and QeltoEnd).
int EngineStart();
int EngineEnd();
