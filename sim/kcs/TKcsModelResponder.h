// The simulated BMC model behind the simulated KCS interface: each request
// message goes to the model, its answer comes back as a response message;
// the interface is dead while the model resets.
#pragma once
#include "TBmcModel.h"
#include "TKcsResponder.h"

class TKcsModelResponder : public TKcsResponder {
public:
    explicit TKcsModelResponder(TBmcModel& model) : model(model) {}
    bool Running() override { return model.Reachable(); }
    bool Respond(const TKcsBytes& request, TKcsBytes& response) override;

private:
    TBmcModel& model;
};
