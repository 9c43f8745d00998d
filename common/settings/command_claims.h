// How many commands the feature modules' hooks have claimed: a caller that
// keeps an answer across calls sees by it whether a run reached a module
// that acts on its command.
#pragma once

// The number of commands a module's command hook claimed (answered non-zero)
// on this thread since it started; it only grows.
long CtxCommandsClaimed(void);
