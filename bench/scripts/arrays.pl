# Array elements written once and read many times by computed keys.
use strict; use warnings;
sub work {
    my ($n, $passes) = @_;
    my %a;
    for (my $i = 0; $i < $n; $i++) {
        $a{$i} = $i * 3 % 1009;
    }
    my $sum = 0;
    for (my $p = 0; $p < $passes; $p++) {
        for (my $i = 0; $i < $n; $i++) {
            my $k = ($i * 7 + $p) % $n;
            $sum += $a{$k};
        }
    }
    return scalar(keys %a) . " $sum";
}
print work(100000, 10), "\n";
