// Stores the value under "aiParam." plus the current parameter, so param_ must be set before this
// runs.
void Form::choose(const std::string& value) { defaults_.set("aiParam." + *param_, value); }
