# fuzz runs
